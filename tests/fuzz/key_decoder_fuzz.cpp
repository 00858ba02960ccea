// The key decoder fed arbitrary bytes at arbitrary times. The input is the
// bytes the terminal sends, typed in one burst, with commands mixed in after
// the byte 0xFF:
//   0xFF t (t < 0x80)   t milliseconds pass, then tick()
//   0xFF 0x80+k         the known key sequence k arrives whole
//   0xFF 0xFD           tick() just before the pending deadline, then at it
//   0xFF 0xFE           finish()
//   0xFF 0xFF           the byte 0xFF itself
//
// Invariants:
// - a known cursor or function key sequence comes out as its one extended
//   key (after at most one key for what was pending before it), never as
//   ordinary keys for its bytes;
// - a printable byte fed while nothing is pending comes out as that key;
// - no more keys come out than bytes went in;
// - a pending sequence is decided exactly at its deadline, not before;
// - finish() leaves nothing pending, and the decoder then starts afresh;
// - the memory the decoder holds stays bounded, however long a sequence.

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "key_decoder.h"

// Heap bytes live on this thread while `trackHeap` is set: the decoder's
// own allocations are all the target makes while it is.
namespace {
thread_local bool trackHeap = false;
thread_local long liveHeap = 0;
}  // namespace

// Every form of new and delete that the library or libFuzzer may call goes
// through malloc and free here, so that the pairs always match. Each block
// carries the size asked for in front of it (no C library tells a block's
// size the same way), and whether it was counted: a block made before
// tracking began and freed while it runs does not count.
namespace {
struct BlockHeader {
    std::size_t size;
    bool counted;
};
constexpr std::size_t kHeaderRoom = alignof(std::max_align_t) *
                                    ((sizeof(BlockHeader) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t));
void* allocate(std::size_t n) noexcept {
    void* raw = std::malloc(kHeaderRoom + n);
    if (raw == nullptr) return nullptr;
    ::new (raw) BlockHeader{n, trackHeap};
    if (trackHeap) liveHeap += static_cast<long>(n);
    return static_cast<char*>(raw) + kHeaderRoom;
}
void release(void* p) noexcept {
    if (p == nullptr) return;
    void* raw = static_cast<char*>(p) - kHeaderRoom;
    const auto* header = static_cast<const BlockHeader*>(raw);
    if (trackHeap && header->counted) liveHeap -= static_cast<long>(header->size);
    std::free(raw);
}
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

struct KnownKey {
    const char* bytes;
    unsigned char scan;
};

// What terminals send for cursor, editing and function keys, with and
// without modifiers.
const KnownKey kKnownKeys[] = {
    {"\x1b[A", scan::kUp},       {"\x1b[B", scan::kDown},     {"\x1b[C", scan::kRight},
    {"\x1b[D", scan::kLeft},     {"\x1bOA", scan::kUp},       {"\x1bOD", scan::kLeft},
    {"\x1b[H", scan::kHome},     {"\x1b[F", scan::kEnd},      {"\x1bOH", scan::kHome},
    {"\x1b[1~", scan::kHome},    {"\x1b[2~", scan::kInsert},  {"\x1b[3~", scan::kDelete},
    {"\x1b[4~", scan::kEnd},     {"\x1b[5~", scan::kPageUp},  {"\x1b[6~", scan::kPageDown},
    {"\x1bOP", scan::kF1},       {"\x1bOS", scan::kF1 + 3},   {"\x1b[11~", scan::kF1},
    {"\x1b[15~", scan::kF1 + 4}, {"\x1b[21~", scan::kF1 + 9}, {"\x1b[23~", scan::kF11},
    {"\x1b[24~", scan::kF12},    {"\x1b[[A", scan::kF1},      {"\x1b[[E", scan::kF1 + 4},
    {"\x1b[1;5C", scan::kRight}, {"\x1b[1;2A", scan::kUp},    {"\x1b[3;5~", scan::kDelete},
    {"\x1b[24;2~", scan::kF12},  {"\x1b[1;3P", scan::kF1},    {"\x1b[99~", scan::kUnknown},
};
constexpr int kKnownCount = static_cast<int>(sizeof kKnownKeys / sizeof kKnownKeys[0]);

// What the decoder may come to hold beyond what it holds when new: far more
// than a pending sequence of a few dozen bytes and a short queue of keys
// need, far less than a long sequence kept whole would take.
constexpr long kHeapGrowthBound = 1024;

std::string show(const Key& k) {
    const char* kind = k.kind == Key::Kind::Char ? "char" : k.kind == Key::Kind::Extended ? "ext" : "end";
    return std::string(kind) + ":" + std::to_string(k.code);
}

struct Harness {
    KeyDecoder decoder;
    Clock::time_point now = Clock::time_point{} + 1h;
    long bytesFed = 0;
    long keysOut = 0;
    long heapWhenNew = 0;
    // The keys of the last step, in a buffer reserved up front so that
    // collecting them allocates nothing while the heap is tracked.
    std::vector<Key> keys;

    void collect() {
        keys.clear();
        while (const std::optional<Key> k = decoder.next()) {
            FUZZ_CHECK(k->kind != Key::Kind::EndOfInput, "the decoder never ends the input");
            FUZZ_CHECK(keys.size() < keys.capacity(), "one step yields at most a handful of keys");
            keys.push_back(*k);
        }
        keysOut += static_cast<long>(keys.size());
        FUZZ_CHECK(keysOut <= bytesFed, "more keys than bytes");
        FUZZ_CHECK(liveHeap - heapWhenNew <= kHeapGrowthBound,
                   "the decoder holds " + std::to_string(liveHeap - heapWhenNew) + " more heap bytes than when new");
    }

    void feed(unsigned char byte) {
        const bool idle = !decoder.deadline().has_value();
        decoder.feed(byte, now);
        ++bytesFed;
        collect();
        if (idle && byte >= 0x20 && byte <= 0x7E) {
            FUZZ_CHECK(keys.size() == 1 && keys[0] == Key::character(byte),
                       "a printable byte with nothing pending is its own key: " +
                           (keys.empty() ? std::string("none") : show(keys[0])));
        }
    }

    void feedKnown(const KnownKey& known) {
        const std::string bytes = known.bytes;  // short: no heap
        std::vector<Key> seen;                  // capacity reserved below
        seen.reserve(8);
        for (const char b : bytes) {
            decoder.feed(static_cast<unsigned char>(b), now);
            ++bytesFed;
            collect();
            for (const Key& k : keys) seen.push_back(k);
        }
        const bool flushed = seen.size() == 2 &&
                             (seen[0] == Key::character(0x1B) || seen[0] == Key::extended(scan::kUnknown));
        FUZZ_CHECK(seen.size() == 1 || flushed,
                   "a whole key sequence yields its one key (" + std::to_string(seen.size()) + " keys)");
        FUZZ_CHECK(seen.back() == Key::extended(known.scan),
                   "the sequence " + bytes.substr(1) + " came out as " + show(seen.back()));
        FUZZ_CHECK(!decoder.deadline().has_value(), "nothing stays pending after a whole sequence");
    }

    void advance(int ms) {
        now += std::chrono::milliseconds(ms);
        decoder.tick(now);
        collect();
    }

    void tickAtDeadline() {
        const std::optional<Clock::time_point> due = decoder.deadline();
        if (!due) return;
        // Time is ticked whenever it passes: nothing pending outlives its deadline.
        FUZZ_CHECK(*due > now, "a pending sequence outlived its deadline");
        now = *due - 1ms;
        decoder.tick(now);
        collect();
        FUZZ_CHECK(keys.empty() && decoder.deadline() == due, "decided before its deadline");
        now = *due;
        decoder.tick(now);
        collect();
        FUZZ_CHECK(keys.size() == 1 && !decoder.deadline().has_value(), "not decided at its deadline");
    }

    void finish() {
        decoder.finish();
        collect();
        FUZZ_CHECK(keys.size() <= 1, "finish() decides one pending sequence at most");
        FUZZ_CHECK(!decoder.deadline().has_value(), "finish() leaves nothing pending");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trackHeap = true;
    liveHeap = 0;
    {
        Harness h;
        h.keys.reserve(8);
        h.heapWhenNew = liveHeap;
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != 0xFF || i + 1 == size) {
                h.feed(data[i]);
                continue;
            }
            const std::uint8_t command = data[++i];
            if (command < 0x80) {
                h.advance(command);
            } else if (command < 0x80 + kKnownCount) {
                h.feedKnown(kKnownKeys[command - 0x80]);
            } else if (command == 0xFD) {
                h.tickAtDeadline();
            } else if (command == 0xFE) {
                h.finish();
            } else if (command == 0xFF) {
                h.feed(0xFF);
            } else {
                h.advance(static_cast<int>(KeyDecoder::kEscapeQuietTime.count()));
            }
        }
        h.finish();
        // After the end of one input the decoder takes the next as new.
        h.feed('z');
        FUZZ_CHECK(h.keys.size() == 1 && h.keys[0] == Key::character('z'), "a fresh start after finish()");
    }
    trackHeap = false;
    return 0;
}

std::vector<std::string> fuzzSeeds() {
    using namespace std::string_literals;
    std::vector<std::string> seeds = {
        "yN5 \r\n\r\r\n\x7f\x08",
        "\x1b[A\x1bOP\x1b[15~\x1b[1;5C\x1b[[A"s,
        "\x1b\xff\x40x\x1b\x1b["s,
        std::string("\x1b[") + std::string(200, '1') + "~a",
        "\x1b[?25h\x1b[<1;2M\x1bOj\x1bOM\x1b\x01"s,
        "\x1b\xff\xfd\x1b[1;\xff\xfdq"s,
        "\x1b[\x1b[\xff\x80\x1b\xff\x85\x1b[2\xff\x90\xff\xfe\x1b"s,
        "\0\x1b\0\x1b[[\x1b[[\x03\xff\xff\x80\x81"s,
    };
    std::string allKnown;
    for (int k = 0; k < kKnownCount; ++k) {
        allKnown += '\xff';
        allKnown += static_cast<char>(0x80 + k);
        allKnown += k % 3 == 0 ? "\x1b" : "a";
    }
    seeds.push_back(allKnown);
    return seeds;
}
