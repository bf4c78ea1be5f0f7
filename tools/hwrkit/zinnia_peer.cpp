/*
 * Classifies a pen point list with zinnia. A peer owns one recogniser and one character object,
 * and each classification clears and refills that character, so calls on one peer must not
 * overlap. Opening comes first, and closing frees both objects.
 */
#include "tools/hwrkit/zinnia_peer.h"

#include <zinnia.h>

#include <algorithm>

struct ZinniaPeer {
    zinnia_recognizer_t* recognizer;
    zinnia_character_t* character;
};

ZinniaPeer* OpenZinniaPeer(const std::string& modelPath) {
    auto* peer = new ZinniaPeer{zinnia_recognizer_new(), zinnia_character_new()};
    if (!zinnia_recognizer_open(peer->recognizer, modelPath.c_str())) {
        CloseZinniaPeer(peer);
        return nullptr;
    }
    return peer;
}

void CloseZinniaPeer(ZinniaPeer* peer) {
    if (peer == nullptr) return;
    zinnia_character_destroy(peer->character);
    zinnia_recognizer_destroy(peer->recognizer);
    delete peer;
}

std::vector<std::string> ZinniaClassify(ZinniaPeer* peer, const std::vector<int16_t>& pen,
                                        int32_t n) {
    int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (size_t i = 0; i + 1 < pen.size() && pen[i] != -2; i += 2)
        if (pen[i] >= 0)
            x0 = std::min<int32_t>(x0, pen[i]), x1 = std::max<int32_t>(x1, pen[i]),
            y0 = std::min<int32_t>(y0, pen[i + 1]), y1 = std::max<int32_t>(y1, pen[i + 1]);
    // The longer side becomes 800 and the box is centred on (500, 500): a box 100 wide and 50 high
    // gets scale 8 and covers x 100 to 900, y 300 to 700. The outer max avoids a division by zero
    // for a single dot.
    const double scale = 800.0 / std::max(1, std::max(x1 - x0, y1 - y0));
    const double ox = 500 - (x1 - x0) * scale / 2, oy = 500 - (y1 - y0) * scale / 2;
    zinnia_character_t* ch = peer->character;
    zinnia_character_clear(ch);
    zinnia_character_set_width(ch, 1000);
    zinnia_character_set_height(ch, 1000);
    size_t stroke = 0;
    bool any = false;
    for (size_t i = 0; i + 1 < pen.size() && pen[i] != -2; i += 2) {
        if (pen[i] < 0) {
            // Only a mark that follows points moves on, so stroke numbers stay consecutive when
            // marks repeat.
            if (any) ++stroke;
            any = false;
            continue;
        }
        zinnia_character_add(ch, stroke, int(ox + (pen[i] - x0) * scale),
                             int(oy + (pen[i + 1] - y0) * scale));
        any = true;
    }
    std::vector<std::string> out;
    zinnia_result_t* r = zinnia_recognizer_classify(peer->recognizer, ch, size_t(n));
    if (r == nullptr) return out;
    for (size_t i = 0; i < zinnia_result_size(r); ++i)
        out.emplace_back(zinnia_result_value(r, i));
    zinnia_result_destroy(r);
    return out;
}
