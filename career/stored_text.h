// How a career stores its texts, for every reader of its bytes (a whole
// career file, or an excerpt of one): code page 437 bytes up to the first 0
// byte or the end of the field; a pilot's name keeps its first byte always.
#pragma once

#include <cstddef>
#include <string>

#include "career_layout.h"

template <class ByteReader>
std::string readStoredText(const ByteReader& bytes, layout::Offset offset, std::size_t maxLength) {
    std::string text;
    for (std::size_t i = 0; i < maxLength; ++i) {
        const auto b = bytes.readByte(static_cast<layout::Offset>(offset + i));
        if (b == 0) break;
        text += static_cast<char>(b);
    }
    return text;
}

template <class ByteReader>
std::string readStoredPilotName(const ByteReader& bytes, layout::Offset offset) {
    std::string name(1, static_cast<char>(bytes.readByte(offset)));
    return name + readStoredText(bytes, offset + 1, layout::kNameWidth - 1);
}
