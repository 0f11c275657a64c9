#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A disk opened for reading: a block device, a disk image file, or bytes held in memory. Every read
// names an absolute byte offset and must lie wholly inside the drive; nothing is ever written.
class CDrive
{
public:
    virtual ~CDrive() = default;

    // Fills the whole of out from the given offset; false when any byte lies past the end or the
    // device reports an error.
    virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;

    uint64_t Size() const { return m_size; }
    uint32_t SectorSize() const { return m_sectorSize; }
    const std::string& Path() const { return m_path; }

protected:
    bool InRange(uint64_t offset, size_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }

    std::string m_path;
    uint64_t m_size = 0;
    uint32_t m_sectorSize = 512;
};

// A block device or an image file, opened read-only through a file descriptor.
class CRawDrive : public CDrive
{
public:
    ~CRawDrive() override;

    // Opens a path read-only. Block devices give their logical sector size and length; regular
    // files count as drives of 512-byte sectors. Anything else (folders, pipes, character devices)
    // and paths we may not open are refused with a reason in *error, never with a prompt.
    static std::unique_ptr<CRawDrive> Open(const std::string& path, std::string* error = nullptr);

    bool ReadAt(uint64_t offset, std::span<uint8_t> out) override;

    bool IsBlockDevice() const { return m_blockDevice; }

private:
    CRawDrive() = default;

    int m_fd = -1;
    bool m_blockDevice = false;
};

// A drive made of bytes in memory, for images unpacked by the caller and for fuzzing.
class CMemoryDrive : public CDrive
{
public:
    explicit CMemoryDrive(std::vector<uint8_t> bytes, uint32_t sectorSize = 512, std::string name = "memory");
    // Reads the caller's bytes in place; they must outlive the drive.
    explicit CMemoryDrive(std::span<const uint8_t> bytes, uint32_t sectorSize = 512,
                          std::string name = "memory");

    bool ReadAt(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::vector<uint8_t> m_owned;
    std::span<const uint8_t> m_bytes;
};
