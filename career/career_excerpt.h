// A few fields of a career file, read where they lie and nothing else of it:
// a line of the listing shows some 60 bytes of a file of 150 KB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "career_layout.h"
#include "file_access.h"

class CareerExcerpt {
public:
    // Reads each of `fields` (at its offset, plus `shift` where the add-on
    // shift applies) of the file `diskName`, a name as the folder has it, in
    // one opening of it for reading only. Nothing when no file can be read
    // there: it is gone, what is there is a folder, a named pipe or a device
    // (nothing is read from those), or it may not be read or fails to be.
    static std::optional<CareerExcerpt> read(files::FileAccess& files, const std::string& diskName,
                                             const std::vector<layout::Field>& fields, layout::Offset shift);

    // The file read: which file, its size and the time it was last written.
    const files::Info& info() const { return info_; }
    // The byte at `offset` was read: it lies in a field asked for, and the
    // file reaches it.
    bool has(layout::Offset offset) const;
    // A byte past the end of the file reads as 0, as does one of no field
    // asked for.
    std::uint8_t readByte(layout::Offset offset) const;
    std::uint16_t readWord(layout::Offset offset) const;  // little-endian
    // As CareerFile's: up to the first 0 byte, at most `maxLength` bytes.
    std::string readText(layout::Offset offset, std::size_t maxLength) const;
    // As CareerFile's: the first byte always, then up to the first 0 byte.
    std::string readPilotName(layout::Offset offset) const;

private:
    struct Span {
        layout::Offset offset = 0;
        std::vector<std::uint8_t> bytes;  // fewer than asked where the file ends
    };
    std::vector<Span> spans_;
    files::Info info_;
};
