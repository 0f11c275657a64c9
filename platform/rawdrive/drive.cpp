/*
 * Implements drives whose reads either fill the whole request or fail, one over a file descriptor
 * and one over memory. Both check the requested range against the size recorded when the drive was
 * set up before they touch any data. Size and sector size are settled once, in Open or in the
 * constructors.
 */
#include "platform/rawdrive/drive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

bool validSectorSize(uint32_t size)
{
    // A power of two has a single bit set: 4096 & 4095 is 0, while 520 & 519 leaves 512.
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

} // namespace

CRawDrive::~CRawDrive()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<CRawDrive> CRawDrive::Open(const std::string& path, std::string* error)
{
    // O_NONBLOCK keeps a named pipe from stalling the open; it has no effect on the reads of files
    // and block devices.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        setError(error, path + ": " + std::strerror(errno));
        return nullptr;
    }
    // From here the drive owns the descriptor, so the failure returns below close it through the
    // destructor.
    std::unique_ptr<CRawDrive> drive(new CRawDrive);
    drive->m_fd = fd;
    drive->m_path = path;

    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        setError(error, path + ": " + std::strerror(errno));
        return nullptr;
    }
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        int sector = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
            setError(error, path + ": cannot read the device size: " + std::strerror(errno));
            return nullptr;
        }
        // A device without a usable sector size is taken as having 512-byte sectors, whereas a
        // failed size query refuses it.
        if (::ioctl(fd, BLKSSZGET, &sector) != 0 || !validSectorSize(static_cast<uint32_t>(sector)))
            sector = 512;
        drive->m_blockDevice = true;
        drive->m_size = bytes;
        drive->m_sectorSize = static_cast<uint32_t>(sector);
    } else if (S_ISREG(st.st_mode)) {
        drive->m_size = static_cast<uint64_t>(st.st_size);
    } else {
        setError(error, path + ": neither a block device nor a disk image file");
        return nullptr;
    }
    return drive;
}

bool CRawDrive::ReadAt(uint64_t offset, std::span<uint8_t> out)
{
    if (!InRange(offset, out.size()))
        return false;
    size_t done = 0;
    while (done < out.size()) {
        // pread may deliver less than asked, so the loop goes on from offset + done.
        ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the data ended before the recorded size, for example in a file truncated
        // since it was opened.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// m_owned is declared before m_bytes, so it is filled before the span is taken over it.
CMemoryDrive::CMemoryDrive(std::vector<uint8_t> bytes, uint32_t sectorSize, std::string name)
    : m_owned(std::move(bytes)), m_bytes(m_owned)
{
    m_path = std::move(name);
    m_size = m_bytes.size();
    m_sectorSize = validSectorSize(sectorSize) ? sectorSize : 512;
}

CMemoryDrive::CMemoryDrive(std::span<const uint8_t> bytes, uint32_t sectorSize, std::string name)
    : m_bytes(bytes)
{
    m_path = std::move(name);
    m_size = m_bytes.size();
    m_sectorSize = validSectorSize(sectorSize) ? sectorSize : 512;
}

bool CMemoryDrive::ReadAt(uint64_t offset, std::span<uint8_t> out)
{
    if (!InRange(offset, out.size()))
        return false;
    // An empty span may hold a null pointer, which memcpy must not be given.
    if (!out.empty())
        std::memcpy(out.data(), m_bytes.data() + offset, out.size());
    return true;
}
