#include "run_script.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "career_layout.h"
#include "career_slot.h"
#include "codes.h"
#include "console.h"
#include "stored_text.h"

namespace script {

namespace {

// What the answer to a question does to the run.
enum class Does {
    GoesOn,           // nothing but lead to the next question
    EndsOnQ,          // Q ends the program
    EndsOnN,          // N ends the run: the selector again
    NamesTheOld,      // the old career's number (the pair's own)
    NamesTheNew,      // the new career's number: the pair is taken, or the run ends
    Signs,            // Y writes the player's record; N ends the run
    TakesTheWingman,  // Y writes the pilot into the new roster
    Erases,           // Y erases the new logbook; N: the logbook's first question again
    KeepsTheListing,  // W and S write the logbook; F asks for the number
    KeepsTheNewest,   // a number of the logbook writes them; any other the first question again
};

// When a stage asks the question.
enum class Asked { Always, AtTheTitle, OnTheOtherSide, ForEachPilot };

// A line of the table: a question of a stage.
struct Line {
    const char* name;
    const char* text;    // as the screen shows it (the pilot's own, for a wingman)
    const char* answer;  // in a whole run (the pair's own number, for the two numbers)
    const char* keys;    // the keys the question takes; "" for a typed line
    Asked asked;
    const char* after = nullptr;  // asked only once this question ...
    char afterAnswer = 0;         // ... was answered with this key
    Does does = Does::GoesOn;
};

// Every question of a whole run, in the order the stages ask them. A
// question added to a stage is one more line here.
const Line kTable[] = {
    // name, text on the screen, answer, keys, asked when, [after the answer], what the answer does
    {"start", "Press S to start or Q to quit", "S", "SQ", Asked::AtTheTitle, nullptr, 0, Does::EndsOnQ},
    {"last career", "for the last 'BRELUN career', if any)   Your choice ?", nullptr, "", Asked::Always, nullptr, 0,
     Does::NamesTheOld},
    {"next career", "for the next 'BRELUN career', if any)   Your choice ?", nullptr, "", Asked::Always, nullptr, 0,
     Does::NamesTheNew},
    {"review", "Is this information accurate ?", "Y", "YN", Asked::Always, nullptr, 0, Does::EndsOnN},
    {"enlist", "Thus, you want to enlist again", "Y", "YN", Asked::Always, nullptr, 0, Does::EndsOnN},
    {"other side", "Are you sure ???", "Y", "YN", Asked::OnTheOtherSide, nullptr, 0, Does::EndsOnN},
    {"signature", "Would you sign here, please ?", "Y", "YN", Asked::Always, nullptr, 0, Does::Signs},
    {"other pilots", "willing to join the", "Y", "YN", Asked::Always, nullptr, 0, Does::GoesOn},
    {"wingman", nullptr, "Y", "YN", Asked::ForEachPilot, "other pilots", 'Y', Does::TakesTheWingman},
    {"logbook", "Do you want to copy", "C", "CN", Asked::Always, nullptr, 0, Does::GoesOn},
    {"erase", "Do you really want to erase the listing ?", "Y", "YN", Asked::Always, "logbook", 'N', Does::Erases},
    {"logbook option", "Do you want to keep the whole listing", "W", "WFS", Asked::Always, "logbook", 'C',
     Does::KeepsTheListing},
    {"how many", "Enter the number of the missions", "5\r", "", Asked::Always, "logbook option", 'F',
     Does::KeepsTheNewest},
};
constexpr std::size_t kLines = sizeof kTable / sizeof kTable[0];
// More questions than any run asks that does not go round.
constexpr std::size_t kLongestRun = 200;

std::size_t lineNamed(std::string_view name) {
    for (std::size_t i = 0; i < kLines; ++i) {
        if (name == kTable[i].name) return i;
    }
    throw std::logic_error("no line " + std::string(name) + " in the table");
}

std::uint8_t byteAt(const Bytes& bytes, std::size_t at) { return at < bytes.size() ? bytes[at] : 0; }

// The bytes of a career read as the career layer reads them: past the end,
// a byte reads as 0.
struct Reader {
    const Bytes& bytes;
    std::uint8_t readByte(layout::Offset at) const { return byteAt(bytes, at); }
};

// What of the two careers decides the questions.
struct Facts {
    std::optional<CareerSlot> oldSlot;
    std::optional<CareerSlot> newSlot;
    bool taken = false;  // the old career is one, and the new one whole
    bool otherSide = false;
    std::vector<std::string> pilots;  // offered, as the offer shows them
    std::size_t logbook = 0;          // the old logbook's missions the block holds
};

// The pilots of the old career the run offers, in roster order, each as
// his name stands in the offer (filled with blanks to the name's width).
std::vector<std::string> offeredPilots(const Pair& pair) {
    using namespace layout;
    const std::optional<CareerSlot> slot = CareerSlot::parse(pair.oldSlot);
    const Offset shift = slot ? slot->shift() : 0;
    std::vector<std::string> pilots;
    for (Offset record = rosterRecordOffset(1); record <= kLastRosterRecord; record += kRosterRecordSize) {
        const Reader old{pair.oldCareer};
        std::string name = readStoredPilotName(old, at(recordField(record, kRecordName), shift));
        name.resize(kNameWidth, ' ');
        // A one-letter name, or an empty record, shows a blank in second place.
        if (isOfferableStatus(old.readByte(at(transferSpan(record), shift))) && name[1] != ' ') {
            pilots.push_back(name);
        }
    }
    return pilots;
}

Facts factsOf(const Pair& pair) {
    Facts f;
    f.oldSlot = CareerSlot::parse(pair.oldSlot);
    f.newSlot = CareerSlot::parse(pair.newSlot);
    if (!f.oldSlot || !f.newSlot) return f;
    const layout::Offset oldShift = f.oldSlot->shift();
    const layout::Offset newShift = f.newSlot->shift();
    f.taken = byteAt(pair.oldCareer, layout::at(layout::signature, 0)) == layout::kSignatureValue &&
              f.newSlot->isWholeCareer(pair.newCareer);
    f.otherSide = sideText(byteAt(pair.oldCareer, layout::at(layout::side, oldShift))) !=
                  sideText(byteAt(pair.newCareer, layout::at(layout::side, newShift)));
    f.pilots = offeredPilots(pair);
    f.logbook = std::min<std::size_t>(byteAt(pair.oldCareer, layout::at(layout::logbook_count, oldShift)),
                                      layout::kLogbookSlots);
    return f;
}

// The key of `keys` an answer chooses: the first of them it holds, in
// either case (the question takes no other key).
char choiceOf(const std::string& answer, std::string_view keys) {
    for (const char c : answer) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (keys.find(upper) != std::string_view::npos) return upper;
    }
    return 0;
}

// A typed answer: the line up to its Enter.
std::string lineOf(const std::string& answer) { return answer.substr(0, answer.find('\r')); }

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

Pair pair(std::string oldSlot, const builder::Career& oldCareer, std::string newSlot,
          const builder::Career& newCareer) {
    return Pair{std::move(oldSlot), builder::build(oldCareer), std::move(newSlot), builder::build(newCareer)};
}

Script::Script(Pair pair, From from) : pair_(std::move(pair)), from_(from) { walk(); }

void Script::walk() {
    const Facts facts = factsOf(pair_);
    questions_.clear();
    stopsAt_.reset();
    std::map<std::string, char> chosen;     // the last answer of each line, by line name
    std::map<std::string, int> timesAsked;  // by question name
    const std::size_t logbookLine = lineNamed("logbook");

    auto ask = [&](const Line& line, std::string name, std::string text) -> std::string {
        // Appended piece by piece: gcc 12 at -O3 warns falsely (-Wrestrict)
        // on the concatenation of a literal and a temporary here.
        if (const int times = ++timesAsked[name]; times > 1) {
            name += ' ';
            name += std::to_string(times);
        }
        std::string answer = line.answer ? line.answer : "";
        if (line.does == Does::NamesTheOld) answer = pair_.oldSlot + "\r";
        if (line.does == Does::NamesTheNew) answer = pair_.newSlot + "\r";
        if (const auto changed = answers_.find(name); changed != answers_.end()) answer = changed->second;
        if (lowerCase_ && answer.size() == 1) {
            answer[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
        }
        if (!until_.empty() && name == until_) {
            stopsAt_ = Question{name, std::move(text), answer, false};
            return {};
        }
        questions_.push_back(Question{name, std::move(text), answer, false});
        return answer;
    };

    for (std::size_t i = 0; i < kLines && !stopsAt_; ++i) {
        const Line& line = kTable[i];
        if (line.asked == Asked::AtTheTitle && from_ != From::Title) continue;
        if (line.asked == Asked::OnTheOtherSide && !facts.otherSide) continue;
        if (line.after && chosen[line.after] != line.afterAnswer) continue;

        if (line.asked == Asked::ForEachPilot) {
            for (const std::string& pilot : facts.pilots) {
                const std::string answer = ask(line, std::string(line.name) + " " + trimmed(pilot), pilot + " <");
                if (stopsAt_) break;
                const char choice = choiceOf(answer, line.keys);
                if (choice == 0) {
                    throw std::invalid_argument("the answer to \"" + questions_.back().name +
                                                "\" takes none of its keys");
                }
                questions_.back().writes = line.does == Does::TakesTheWingman && choice == 'Y';
            }
            continue;
        }

        const std::string answer = ask(line, line.name, line.text);
        if (stopsAt_) break;
        const char choice = choiceOf(answer, line.keys);
        // An answer the question would not take would leave the run waiting
        // there, and the keys after it would answer it instead.
        if (*line.keys != '\0' && choice == 0) {
            throw std::invalid_argument("the answer to \"" + questions_.back().name + "\" takes none of its keys");
        }
        if (questions_.size() > kLongestRun) throw std::invalid_argument("the run goes round and never ends");
        chosen[line.name] = choice;
        bool& writes = questions_.back().writes;
        switch (line.does) {
            case Does::GoesOn:
            case Does::NamesTheOld:
            case Does::TakesTheWingman: break;
            case Does::EndsOnQ:
                if (choice == 'Q') return;
                break;
            case Does::EndsOnN:
                if (choice == 'N') return;
                break;
            case Does::NamesTheNew: {
                // Numbers other than the pair's name careers the script does
                // not know; the same number twice is refused.
                const auto typedOld = CareerSlot::parse(
                    parseTextAnswer(lineOf(questions_[questions_.size() - 2].answer)).value_or(""));
                const auto typedNew = CareerSlot::parse(parseTextAnswer(lineOf(answer)).value_or(""));
                if (!facts.taken || typedOld != facts.oldSlot || typedNew != facts.newSlot ||
                    facts.oldSlot == facts.newSlot) {
                    return;
                }
                break;
            }
            case Does::Signs:
                writes = choice == 'Y';
                if (choice == 'N') return;
                break;
            case Does::Erases:
                writes = choice == 'Y';
                if (choice == 'Y') return;
                chosen.clear();
                i = logbookLine - 1;
                break;
            case Does::KeepsTheListing:
                // The whole of an empty logbook is nothing to write.
                writes = choice == 'S' || (choice == 'W' && facts.logbook > 0);
                if (choice != 'F') return;
                break;
            case Does::KeepsTheNewest: {
                const std::optional<long> n = parseNumberAnswer(lineOf(answer));
                if (!n) throw std::invalid_argument("the answer to \"" + questions_.back().name + "\" is no number");
                writes = n && *n >= 0 && static_cast<std::size_t>(*n) < facts.logbook;
                if (writes) return;
                chosen.clear();
                i = logbookLine - 1;
                break;
            }
        }
    }
}

Script Script::with(const std::string& name, std::string answer) const {
    if (!asks(name)) throw std::invalid_argument("the run asks no question \"" + name + "\"");
    Script changed = *this;
    changed.answers_[name] = std::move(answer);
    changed.walk();
    return changed;
}

Script Script::inLowerCase() const {
    Script lower = *this;
    lower.lowerCase_ = true;
    lower.walk();
    return lower;
}

Script Script::until(const std::string& name) const {
    if (!asks(name)) throw std::invalid_argument("the run asks no question \"" + name + "\"");
    Script upTo = *this;
    upTo.until_ = name;
    upTo.walk();
    return upTo;
}

std::size_t Script::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < questions_.size(); ++i) {
        if (questions_[i].name == name) return i;
    }
    if (stopsAt_ && stopsAt_->name == name) return questions_.size();
    throw std::invalid_argument("the run asks no question \"" + std::string(name) + "\"");
}

const Question& Script::after(std::string_view name) const {
    const std::size_t next = indexOf(name) + 1;
    if (next < questions_.size()) return questions_[next];
    if (next == questions_.size() && stopsAt_) return *stopsAt_;
    throw std::invalid_argument("the run asks nothing after \"" + std::string(name) + "\"");
}

bool Script::asks(std::string_view name) const {
    return std::any_of(questions_.begin(), questions_.end(), [&](const Question& q) { return q.name == name; }) ||
           (stopsAt_ && stopsAt_->name == name);
}

const Question& Script::operator[](std::string_view name) const {
    const std::size_t i = indexOf(name);
    return i < questions_.size() ? questions_[i] : *stopsAt_;
}

std::string Script::keys() const {
    std::string keys;
    for (const Question& q : questions_) keys += q.answer;
    return keys;
}

std::string Script::keysBefore(std::string_view name) const {
    const std::size_t end = indexOf(name);
    std::string keys;
    for (std::size_t i = 0; i < end; ++i) keys += questions_[i].answer;
    return keys;
}

std::string Script::keysFrom(std::string_view name) const {
    std::string keys;
    for (std::size_t i = indexOf(name); i < questions_.size(); ++i) keys += questions_[i].answer;
    return keys;
}

std::vector<std::string> Script::answers() const {
    std::vector<std::string> all;
    for (const Question& q : questions_) all.push_back(q.answer);
    return all;
}

}  // namespace script
