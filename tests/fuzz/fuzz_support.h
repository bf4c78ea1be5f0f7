// What the libFuzzer targets share: a scratch card mounted as the program folder, inputs cut
// into several files, and the seed corpus each target writes from the card kit on request
// (`TARGET --write-seeds DIR [CARD]`: DIR gets the seeds, CARD is a sample card to take real
// files from; then the program ends without fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using FuzzBytes = std::vector<uint8_t>;

// Each target defines this: it hands its seeds to FuzzSeed, taking files from the sample card
// when card is not empty and from the kit's writers always. A seed taken from the card is named
// card_...: given a card, a writer that takes none fails (the kit writes every file of the
// sample card, so a writer that finds none reads the wrong place), unless its inputs never lie
// on a card (FuzzNoCardSeeds).
void FuzzWriteSeeds(const std::string& card);
// Writes a seed, unless the same bytes are a seed already.
void FuzzSeed(const std::string& name, const FuzzBytes& bytes);
// The card's file (relative path; one starting with "." lies beside the card, ".display/X" is
// CARD.display/X); the seed writing fails when there is no such file or it is empty. Nothing
// without a card.
FuzzBytes FuzzCardFile(const std::string& card, const std::string& relative);
// The card's file as the seed card_<path>, failing as FuzzCardFile does.
void FuzzSeedCardFile(const std::string& card, const std::string& relative);
// The card's file that all the target's seeds are made of: as FuzzCardFile, and no card given
// fails the seed writing too.
FuzzBytes FuzzNeededCardFile(const std::string& card, const std::string& relative);
// For a target whose inputs no card holds (an SMS text, a pen's strokes): why, for the log.
void FuzzNoCardSeeds(const char* why);

// Digests, sums and CRCs over a body: a target whose file or reply carries them fixes them (and
// the lengths they cover) after the fuzzer's bytes when the input asks for it (its flag), so that
// the body's reader sees damaged bodies, which the fuzzer's bytes alone never get past the
// check. True when the harness is to fix them: asked, and NAVI_FUZZ_KEEP_DIGESTS is not 1 (the
// reach check's replay that leaves every digest as it came, scripts/navi.sh).
bool FuzzFixDigests(bool asked);

// The scratch card folder (host path), made and mounted as the program folder on first use
// and removed when the program ends.
const std::string& FuzzCard();
// For the readers of the user's files: a cleared settings record as g_MainSettings and the
// navigation context with the card's program folder, as start-up sets them before it loads the
// files, and the card's parameter folder. The first call only; later ones change nothing.
void FuzzUserSettings();
// Writes bytes to a file of the scratch card ("NaviParamsFile/AddrParams.pxd"), making its
// folders; removes the file instead when remove is set.
void FuzzPutFile(const std::string& relative, const uint8_t* data, size_t size);
void FuzzRemoveFile(const std::string& relative);
// The whole of a host file; empty when it cannot be read.
FuzzBytes FuzzReadFile(const std::string& path);

// A multi-file input: the parts are separated by kFuzzPartMark, which mutations keep or
// lose like any other bytes; FuzzJoin makes such an input for the seeds.
constexpr char kFuzzPartMark[] = "\n--navi-fuzz-part--\n";
struct FuzzPart {
    const uint8_t* data;
    size_t size;
};
std::vector<FuzzPart> FuzzSplit(const uint8_t* data, size_t size, size_t maxParts);
// Writes parts[index] to the scratch card's file, or removes the file when the input has fewer
// parts.
void FuzzPutPart(const std::vector<FuzzPart>& parts, size_t index, const std::string& relative);
FuzzBytes FuzzJoin(const std::vector<FuzzBytes>& parts);
// UTF-16 text as little-endian byte pairs, the form the SMS and name readers take.
FuzzBytes FuzzUtf16Bytes(const std::u16string& text);
