#include "locale_glyphs_posix.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <initializer_list>
#include <string>

#include "cp437.h"

namespace {

std::string lowerWithoutHyphens(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The locale's own single byte for a glyph, while the environment's locale
// is set for LC_CTYPE; -1 when it has none. Only where wchar_t holds
// Unicode code points.
int localeByte(char32_t glyph) {
#if defined(__STDC_ISO_10646__)
    if (glyph > static_cast<char32_t>(WCHAR_MAX)) return -1;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state) != 1) return -1;
    return static_cast<unsigned char>(bytes[0]);
#else
    (void)glyph;
    return -1;
#endif
}

// The environment's locale name, as the C library picks it for LC_CTYPE.
std::string localeName() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && *name != '\0') break;
    }
    return name != nullptr ? name : "";
}

bool isControl(int byte) { return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0); }

}  // namespace

namespace posix {

LocaleGlyphs examineLocale() {
    LocaleGlyphs locale;
    // A UTF-8 locale says so in its name, installed or not: loading it to
    // ask would cost a dozen system calls and the reading of its tables at
    // every start, for the same answer.
    const std::string lowered = lowerWithoutHyphens(localeName());
    if (lowered.find(".utf8") != std::string::npos) {
        locale.utf8 = true;
        return locale;
    }
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = current ? current : "C";
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        locale.utf8 = lowerWithoutHyphens(nl_langinfo(CODESET)) == "utf8";
        if (!locale.utf8) locale.glyphs = singleByteGlyphs(localeByte);
    } else {
        // A locale that is not installed here: its name still says how the
        // player's terminal shows characters, and it said no UTF-8.
        locale.glyphs = singleByteGlyphs([](char32_t) { return -1; });
    }
    std::setlocale(LC_CTYPE, before.c_str());
    return locale;
}

}  // namespace posix

std::array<char, 256> singleByteGlyphs(int (*localeByteOf)(char32_t)) {
    std::array<char, 256> glyphs{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        glyphs[byte] = cp437StandIn(byte);
        if (b >= 0x20 && b < 0x7F) continue;
        const int own = localeByteOf(cp437ToUnicode(byte));
        if (own >= 0 && own < 256 && !isControl(own)) glyphs[byte] = static_cast<char>(own);
    }
    return glyphs;
}
