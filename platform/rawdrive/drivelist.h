#pragma once

#include <string>
#include <vector>

// The drives a recorder disk may be on, in a stable order: whole disks from the kernel's block
// device list (sd*, nvme*n*, mmcblk*, vd*, and loop devices that have a backing file; never
// optical drives, RAM disks or zram), then the disk image files named in OSTROVID_DISK_IMAGES.
// The partition finder of the disk reader and the launcher's disk scan walk the same list, so a
// partition name resolves the same way in both.

inline constexpr const char* kDiskImagesVariable = "OSTROVID_DISK_IMAGES";

// Whole-disk device paths (devDir/name) from the entries of sysBlockDir, sorted: SCSI/SATA/USB disks,
// NVMe namespaces, MMC cards, virtio disks, loop devices; within a kind in the kernel's own order
// (sdz before sdaa, loop2 before loop10).
std::vector<std::string> ListBlockDevices(const std::string& sysBlockDir = "/sys/block",
                                          const std::string& devDir = "/dev");

// The paths of a ':'-separated list, empty items dropped, order kept.
std::vector<std::string> ListDiskImages(const std::string& list);

// Block devices, then the images of OSTROVID_DISK_IMAGES; a path listed twice is kept once.
// Devices we may not open are listed all the same: opening them fails quietly later.
std::vector<std::string> ListDrives();
