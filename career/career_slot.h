// A career slot: a career number as the player types it and as the file
// names carry it, "00" to "20", or "XX" for the add-on campaign's career.
// The one place that spells the names of a slot's files and knows which
// slot has the add-on layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "career_layout.h"

class CareerSlot {
public:
    // The slot a typed answer names: two digits from "00" to "20", or "XX"
    // in any case (so "xx" is the slot XX, spelled "XX" in every name);
    // nothing for anything else.
    static std::optional<CareerSlot> parse(std::string_view typed);
    // The 22 slots in the order they are listed: "00" to "20", then "XX".
    static const std::array<CareerSlot, 22>& all();

    // "05", "XX".
    const std::string& text() const { return text_; }
    bool isAddon() const { return text_ == "XX"; }
    // Added to the offset of every field the add-on layout moves.
    layout::Offset shift() const { return isAddon() ? layout::kAddonShift : 0; }

    // "Career05.sve", "Backup05.sve"; a kept backup is backupName() + ".K".
    std::string careerName() const { return "Career" + text_ + ".sve"; }
    std::string backupName() const { return "Backup" + text_ + ".sve"; }
    // "Career05.lck": the file the runs lock the slot's career by (see
    // slot_lock.h); it is never read or written.
    std::string lockName() const { return "Career" + text_ + ".lck"; }
    // "Backup05.lst": the record of the slot's backups, newest first (see
    // backup_list.h).
    std::string recordName() const { return "Backup" + text_ + ".lst"; }
    // `name` is one of the slot's own files, letter case aside: its career,
    // or any name that starts as its backups do (backups, kept backups,
    // temporaries, the record).
    bool ownsName(std::string_view name) const;

    // The file's first byte, `signature`, says it is a career, whatever its
    // size: enough to list it, or to read it as an old career, where a byte
    // past the end reads as 0.
    static bool isCareer(std::uint8_t signature) { return signature == layout::kSignatureValue; }
    // The bytes are a whole career of this slot's layout: the signature at
    // the head of the file, and every byte up to the end of the roster that
    // a transfer writes or a restore puts back. A copy cut short or emptied
    // is not, nor is a file larger than any career can be.
    bool isWholeCareer(const std::vector<std::uint8_t>& bytes) const;
    // The same for a file of `size` bytes whose first byte is `signature`.
    bool isWholeCareer(std::uint64_t size, std::uint8_t signature) const;

    bool operator==(const CareerSlot& other) const = default;

private:
    explicit CareerSlot(std::string text) : text_(std::move(text)) {}
    std::string text_;
};
