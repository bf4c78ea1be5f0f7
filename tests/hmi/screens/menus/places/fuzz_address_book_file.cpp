// libFuzzer target of the address book's own file AddrBooks.pxd: the input is the file; it is
// loaded into a book of 40 entries, saved, loaded again, and its entries are looked at.
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "hmi/screens/menus/places/address_book_file.h"
#include "params/addrparams.h"
#include "port/win_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/paramkit/paramkit.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Sizes the array, the global capacity and the seed files alike; a global capacity above the
// array's length would let a stored count reach past its end.
constexpr int32_t kCapacity = 40;
std::unique_ptr<MainSettings> s_Settings;
std::vector<AddressBookEntry> s_Book;

// Runs before each input because libFuzzer keeps one process: settings and book are zeroed so that
// no entry or count carries over from the previous input.
void SetUp() {
    std::strcpy(g_PathSep, "\\");
    if (!s_Settings) s_Settings = std::make_unique<MainSettings>();
    // Clears AddrEntries as well, so it has to precede the line that points it at the book.
    std::memset(s_Settings.get(), 0, sizeof(MainSettings));
    s_Book.assign(kCapacity, AddressBookEntry{});
    g_MainSettings = s_Settings.get();
    g_MainSettings->AddrEntries = s_Book.data();
    g_AddrEntryCapacity = kCapacity;
    NavContext* nav = NavContextRecord();
    std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
    g_NavContext = nav;
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    // The sample card's address book (its AddrParams.pxd, the sample user's) in the book's own
    // file, as many entries as this book holds.
    if (!card.empty()) {
        const paramkit::Bytes params = FuzzCardFile(card, "NaviParamsFile/AddrParams.pxd");
        std::vector<paramkit::Bytes> cardEntries;
        if (params.size() >= ADDR_HEADER_SIZE) {
            const uint32_t at = paramkit::Get32(params, addr_header::kEntryOffset);
            const uint32_t count = paramkit::Get32(params, addr_header::kEntryCount);
            // The sum is taken in 64 bits: an offset of 0xFFFFFFF0 would wrap in 32 bits to a
            // small value and pass the size check.
            for (uint32_t i = 0; i < count && i < uint32_t(kCapacity); ++i)
                if (uint64_t(at) + (i + 1) * ADDR_ENTRY_SIZE <= params.size())
                    cardEntries.emplace_back(params.begin() + at + i * ADDR_ENTRY_SIZE,
                                             params.begin() + at + (i + 1) * ADDR_ENTRY_SIZE);
        }
        if (!cardEntries.empty())
            FuzzSeed("card_book",
                     paramkit::AddrBooksFile(kCapacity, int32_t(cardEntries.size()), cardEntries));
    }
    // Home and office come first, the office still unset at 0,0; the third is a user entry.
    std::vector<paramkit::Bytes> entries = {
        paramkit::AddrBooksFixedEntry(410000000, 81000000, u"家里", u"家"),
        paramkit::AddrBooksFixedEntry(0, 0, u"", u"单位"),
        paramkit::AddrEntry(410005000, 81005000, u"加油站", 0xFFFFFFFFu, 0, 7)};
    FuzzSeed("three", paramkit::AddrBooksFile(kCapacity, 3, entries));
    // 900 exceeds both the 40 slots and the three records, so the load must cut it to 3.
    FuzzSeed("count_beyond", paramkit::AddrBooksFile(kCapacity, 900, entries));
    FuzzSeed("negative", paramkit::AddrBooksFile(kCapacity, -2, entries));
    FuzzSeed("other_version", paramkit::AddrBooksFile(kCapacity, 3, entries, 20100101));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUp();
    FuzzPutFile(ADDR_BOOK_FILE, data, size);
    AddrBookOpen(NavContextRecord()->programFolder);
    AddrBookLoadOrCreate();
    // Runs one index past either end, so -1 and 40 test the bounds check too.
    for (int32_t i = -1; i <= kCapacity; ++i)
        if (AddressBookEntry* e = AddrBookEntryAt(i)) AddrBookFindNear(e->x, e->y);
    // The book is not cleared in between: this pass reads the file the first one left over entries
    // already in memory.
    AddrBookOpen(NavContextRecord()->programFolder);
    AddrBookLoad();
    AddrBookClose();
    return 0;
}
