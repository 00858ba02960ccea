// The scan of the career slots: one roster line for every career found, the
// empty career files cleared away, then the hand-off or the end.
#include <optional>
#include <string>

#include "career_excerpt.h"
#include "career_file.h"
#include "career_layout.h"
#include "selector.h"

// The header, the add-on's note and the transfer program's two questions
// under the listing take 9 of the kNeededRows rows: 15 careers fit, and the
// lines of more scroll the header away.
Outcome scanCareers(SelectorRun& run) {
    Console& con = run.console;
    con.clearScreen();
    con.printLine(" ****************************** C A R E E R S **********************************");
    con.printLine("");

    // The 22 slots are looked up together: one listing of the folder serves
    // them all, and the transfer program's start after them.
    std::string transferListed;
    {
        FolderLookups folder(run.disk.files());
        for (const CareerSlot& slot : CareerSlot::all()) listSlot(run, folder, slot);
        transferListed = folder.find(kTransferProgram).value_or("");
    }

    if (!run.state.any_listed) {
        con.printLine(" Found no career files in the subfolder !");
        con.printLine("");
        con.printLine(" Copy career??.sve files into the subfolder and start the program again");
        return Outcome::end(0);
    }
    if (run.state.addon_listed) {
        con.printLine("");
        con.printText(" Note: the career file from 'Brelunzug' is defined as #");
        con.setColour(colour::kRed);
        con.printLine("XX ");
        con.setColour(colour::kGreen);
    }
    // The hand-off: the listing stays on the screen, no file is open, and
    // programMain starts the transfer program in the selector's place.
    return Outcome::startTransfer(transferListed);
}

void listSlot(SelectorRun& run, FolderLookups& folder, const CareerSlot& slot) {
    // A slot without a file is passed over without creating one, so a scan
    // leaves no trace of the careers it did not find.
    const std::optional<std::string> found = folder.find(slot.careerName());
    if (!found) return;

    // The signature and the fields of the line, read in one opening of the
    // file. The signature stays at the head of the file in the add-on
    // campaign's career too: at() does not shift it.
    const layout::Offset shift = slot.shift();
    const std::optional<CareerExcerpt> read = CareerExcerpt::read(folder.files(), *found,
                                                                  {layout::signature, kRosterLineFields}, shift);
    // Something that is not a file (a folder of that name, say), or a file
    // the player may not read, is no career to list: it is passed over and
    // left alone like any foreign file.
    if (!read) return;
    const CareerExcerpt& file = *read;
    if (!file.has(layout::at(layout::signature, shift))) {
        // An empty career file (one an abandoned transfer leaves behind,
        // say) is cleared away. One that will not go, for instance
        // because it is read-only, is simply not listed.
        (void)folder.remove(*found);
        return;
    }
    if (CareerSlot::isCareer(file.readByte(layout::at(layout::signature, shift)))) {
        printRosterLine(run, slot, file);
    }
}
