/*
 * Copies the chosen fields of a file into spans of bytes during one opening, after which every
 * lookup is answered from those spans and the file is not touched again.
 */
#include "career_excerpt.h"

#include <memory>

#include "file_access.h"
#include "stored_text.h"

std::optional<CareerExcerpt> CareerExcerpt::read(files::FileAccess& access, const std::string& diskName,
                                                 const std::vector<layout::Field>& fields, layout::Offset shift) {
    std::unique_ptr<files::OpenFile> file;
    const files::Status opened = access.open(diskName, files::Role::Read, file);
    if (!opened.ok()) return std::nullopt;
    CareerExcerpt excerpt;
    if (!file->info(excerpt.info_).ok() || !excerpt.info_.regular) return std::nullopt;
    for (const layout::Field& field : fields) {
        Span span;
        // Kept with the shift already applied, so the readers below must be given shifted offsets
        // too.
        span.offset = layout::at(field, shift);
        span.bytes.resize(field.width);
        std::size_t got = 0;
        // One failing read gives up the whole excerpt, while a successful one with `got` at 0
        // leaves an empty span, which matches no offset.
        if (!file->readAt(span.offset, span.bytes.data(), span.bytes.size(), got).ok()) return std::nullopt;
        // Fewer bytes than asked: the file ends there.
        span.bytes.resize(got);
        excerpt.spans_.push_back(std::move(span));
    }
    (void)file->close();  // only read: nothing to report on closing
    return excerpt;
}

bool CareerExcerpt::has(layout::Offset offset) const {
    for (const Span& s : spans_) {
        // A span at 100 with 4 bytes covers 100 to 103: for 104 the difference is 4, not below 4.
        if (offset >= s.offset && offset - s.offset < s.bytes.size()) return true;
    }
    return false;
}

std::uint8_t CareerExcerpt::readByte(layout::Offset offset) const {
    for (const Span& s : spans_) {
        if (offset >= s.offset && offset - s.offset < s.bytes.size()) return s.bytes[offset - s.offset];
    }
    return 0;
}

std::uint16_t CareerExcerpt::readWord(layout::Offset offset) const {
    // Bytes 0x34, 0x12 give 0x1234; if the second was not read, 0x0034, so has() must be asked
    // about both.
    return static_cast<std::uint16_t>(readByte(offset) | (readByte(offset + 1) << 8));
}

std::string CareerExcerpt::readText(layout::Offset offset, std::size_t maxLength) const {
    return readStoredText(*this, offset, maxLength);
}

std::string CareerExcerpt::readPilotName(layout::Offset offset) const { return readStoredPilotName(*this, offset); }
