/*
 * Admits or refuses prompts by comparing class numbers, where a lower number is more urgent, and
 * hands admitted ones to the prompt player. The entry points share one static state, and an
 * admitted prompt writes its class there before it is sent. That class counts only while the
 * player reports a sound. RunGuidanceVoice gathers the route-start sentence, the composed guidance
 * or a place alert into one list and passes it through the camera gate, then the guidance gate. A
 * notice refused by PlayNoticeDeferred is kept until a later call can speak it.
 */
#include "guidance/voice/prompt_admission.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/voice/place_alerts.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/speech_text.h"
#include "guidance/voice/voice_links.h"
#include "platform/osadapt.h"

#include <cstring>

int32_t g_RouteStartPromptPending;
uint16_t g_NoticeVoiceEnabled;

namespace {

constexpr uint8_t kTrafficUpdated = 1, kTrafficUpdatedAgain = 2, kTrafficNoService = 4;
constexpr const char16_t* kTrafficUpdatedText = u"交通路况更新成功";
constexpr const char16_t* kTrafficNoServiceText = u"交通路况无服务";
constexpr const char16_t* kNextPromptWords = u"听到下一条语音提示";
constexpr const char16_t* kOverSpeedWords = u"您已超速";
constexpr const char16_t* kSevereOverSpeedWords = u"您已严重超速";
constexpr int32_t kListMax = 16;

struct AdmissionState {
    int32_t playingClass = PROMPT_CLASS_NONE;
    // One-shot mark: RunGuidanceVoice sets it for a place alert, and ClassifyGuidancePrompt clears
    // it when it returns class 6.
    uint16_t placeAlertRequest = 0;
    uint8_t noticePending = 0;
    char16_t notice[NOTICE_TEXT_UNITS] = {};
    uint8_t trafficFlags = 0;
    uint32_t routeStartSent = 0; // the image that said the route-start sentence (0 none)
};
AdmissionState s_Admit;

// A class below `urgency` is playing: the prompt must give way.
bool MoreUrgentPlaying(int32_t urgency) {
    // Equal classes do not block each other: a class 4 notice is admitted while class 4 plays, but
    // refused while class 1 plays.
    return IsPromptAudioPlaying() != 0 && s_Admit.playingClass < urgency;
}

int32_t ItemId(const PromptItem& item) {
    // A text item with a value below the limit carries an id, not a pointer, so it must never be
    // read as a string.
    bool id = item.kind == PROMPT_ITEM_CLIP ||
              (item.kind == PROMPT_ITEM_TEXT && item.value >= 0 && item.value < PROMPT_ID_LIMIT);
    return id ? int32_t(item.value) : -1;
}

bool IsRouteStartItem(const PromptItem& item) {
    // The item may carry the id or the table's text pointer. The text is matched by address, so an
    // equal string stored elsewhere is not recognised.
    return ItemId(item) == prompt_id::kRouteStart ||
           item.value == reinterpret_cast<intptr_t>(g_PromptTable[prompt_id::kRouteStart].text);
}

// Waits, polling on the unit's clock, for the playing sound to end: true when it did in time.
bool WaitForSoundEnd(uint32_t limitMs) {
    uint32_t start = OsGetTickCount();
    while (IsPromptAudioPlaying() != 0) {
        // The unsigned difference stays right when the tick counter wraps past zero.
        if (OsGetTickCount() - start >= limitMs) return false;
        OsSleep(ROUTE_START_POLL_MS);
    }
    return true;
}

// Null texts are skipped and texts past the sixteenth are dropped. The result is 1 even if nothing
// was left to say.
int32_t SpeakTexts(int32_t count, const char16_t* const* texts) {
    PromptItem items[kListMax];
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < kListMax && texts != nullptr; ++i)
        if (texts[i] != nullptr)
            items[n++] = PromptItem{PROMPT_ITEM_TEXT, reinterpret_cast<intptr_t>(texts[i])};
    PlayTextPromptList(n, items);
    return 1;
}

} // namespace

void SetPromptPriority(int32_t urgency) {
    s_Admit.playingClass = urgency;
}

int32_t GetPromptPriority() {
    return s_Admit.playingClass;
}

uint8_t TrafficNoticeFlags() {
    return s_Admit.trafficFlags;
}

void ResetPromptAdmission() {
    s_Admit = AdmissionState{};
    ResetUserPointAlerts();
}

PromptItem PromptItemOf(int32_t id) {
    return PromptItem{IsTtsVoiceActive() != 0 ? PROMPT_ITEM_TEXT : PROMPT_ITEM_CLIP,
                      GetPromptItem(id)};
}

int32_t SpeakNotice(const char16_t* text) {
    // If no image was sent after the route-start one, the sound now playing must be that sentence.
    if (s_Admit.routeStartSent != 0 && s_Admit.routeStartSent == PromptsSent() &&
        IsPromptAudioPlaying() != 0)
        return 0;
    // Set before the sound: the prompt log names the class a prompt is sent with, not the class
    // of the one it cuts.
    s_Admit.playingClass = 0;
    SpeakPromptText(text);
    return 1;
}

void PlayFeedbackTone() {
    PromptItem item{PROMPT_ITEM_CLIP, prompt_id::kTone};
    PlayPrompt(1, &item);
}

void PlayReroutePrompt() {
    PromptItem item = PromptItemOf(prompt_id::kReroute);
    PlayPrompt(1, &item);
}

void PlayPrompt5() {
    PromptItem item = PromptItemOf(prompt_id::kPrompt5);
    PlayPrompt(1, &item);
}

int32_t PlaySystemPrompt(int32_t count, const PromptItem* items) {
    if (MoreUrgentPlaying(7)) return 0;
    s_Admit.playingClass = 7;
    PlayPrompt(count, items);
    return 1;
}

int32_t ClassifyGuidancePrompt(int32_t count, const PromptItem* items, int32_t urgency) {
    if (s_Admit.placeAlertRequest != 0) {
        // Cleared on first use, so the next guidance list is classed by its own content again.
        s_Admit.placeAlertRequest = 0;
        return 6;
    }
    if (urgency == 8) return 8;
    if (count <= 0 || items == nullptr) return 1;
    // The first matching item decides: far distance ahead of an over-speed id gives 8, the reverse
    // order gives 5.
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = ItemId(items[i]);
        if (id == prompt_id::kFarDistance) return 8;
        if (id == prompt_id::kOverSpeed || id == prompt_id::kSevereOverSpeed) return 5;
    }
    // Only a lone, real text is searched. Ids and the end marker are excluded because their values
    // are not string addresses.
    if (count == 1 && items[0].kind == PROMPT_ITEM_TEXT && ItemId(items[0]) < 0 &&
        items[0].value != PROMPT_ITEM_END) {
        const auto* text = reinterpret_cast<const char16_t*>(items[0].value);
        if (ContainsText(text, kNextPromptWords)) return 8;
        if (ContainsText(text, kOverSpeedWords) || ContainsText(text, kSevereOverSpeedWords))
            return 5;
    }
    return 1;
}

int32_t AdmitGuidancePrompt(int32_t count, const PromptItem* items, int32_t urgency) {
    int32_t k = ClassifyGuidancePrompt(count, items, urgency);
    if (IsPromptAudioPlaying() != 0 && k > s_Admit.playingClass) {
        bool routeStart = count > 0 && items != nullptr && IsRouteStartItem(items[0]);
        // Only the route start may wait, and only behind class 0. It has class 1 itself, so it
        // would otherwise be refused at once; the wait blocks the caller.
        if (!routeStart || s_Admit.playingClass != 0) return 0;
        if (!WaitForSoundEnd(ROUTE_START_WAIT_MS)) return 0;
    }
    s_Admit.playingClass = k;
    return 1;
}

int32_t PlayCameraBeepOrAdmit(int32_t urgency) {
    // Other classes pass without changing the state; AdmitGuidancePrompt decides on them.
    if (urgency != 2 && urgency != 3) return 1;
    // With urgency 3 and class 1 playing, the tone sounds and the prompt is refused. Behind class
    // 0 or 2 it is refused silently.
    if (IsPromptAudioPlaying() != 0 && urgency > s_Admit.playingClass) {
        // Behind a guidance sentence the camera still sounds its tone.
        if (s_Admit.playingClass == 1) PlayCameraTone();
        return 0;
    }
    s_Admit.playingClass = urgency;
    return 1;
}

int32_t PlayNoticeDeferred(int32_t play, int32_t count, const char16_t* const* texts) {
    if (g_NoticeVoiceEnabled == 0) return 0;
    if (play == 0 && s_Admit.noticePending == 0) return 0;
    if (MoreUrgentPlaying(4)) {
        // Only the first text is kept, and a newer notice overwrites an older one. With play 0 the
        // kept notice simply stays pending.
        if (play != 0 && count > 0 && texts != nullptr && texts[0] != nullptr) {
            // Kept whole up to its buffer; the rest is cut.
            int32_t n = 0;
            for (; n < NOTICE_TEXT_UNITS - 1 && texts[0][n] != 0; ++n)
                s_Admit.notice[n] = texts[0][n];
            s_Admit.notice[n] = 0;
            s_Admit.noticePending = 1;
        }
        return 0;
    }
    s_Admit.playingClass = 4;
    if (play != 0) {
        SpeakTexts(count, texts);
    } else {
        const char16_t* kept = s_Admit.notice;
        SpeakTexts(1, &kept);
    }
    // Cleared on both paths, so speaking a new notice also drops an older kept one.
    s_Admit.noticePending = 0;
    return 1;
}

int32_t PlayStatusPrompt(int32_t count, const char16_t* const* texts) {
    if (MoreUrgentPlaying(9)) return 0;
    s_Admit.playingClass = 9;
    return SpeakTexts(count, texts);
}

int32_t PlayCameraPrompt(int32_t count, const PromptItem* items) {
    if (PlayCameraBeepOrAdmit(3) == 0) return 0;
    PlayTextPromptList(count, items);
    return 1;
}

int32_t PlayCameraTexts(int32_t count, const char16_t* const* texts) {
    PromptItem items[kListMax];
    int32_t n = 0;
    // A null text becomes value 0, which PlayTextPromptList skips when it collects texts.
    for (int32_t i = 0; i < count && n < kListMax && texts != nullptr; ++i)
        items[n++] = PromptItem{PROMPT_ITEM_TEXT, reinterpret_cast<intptr_t>(texts[i])};
    return PlayCameraPrompt(n, items);
}

int32_t PlayImmediatePrompt(int32_t count, const intptr_t* values) {
    PromptItem items[kListMax];
    int32_t n = 0;
    // The tone is the one value treated as a clip, which lets PlayTextPromptList join it in front
    // of a single text.
    for (int32_t i = 0; i < count && n < kListMax && values != nullptr; ++i)
        items[n++] = values[i] == prompt_id::kTone ? PromptItem{PROMPT_ITEM_CLIP, values[i]}
                                                   : PromptItem{PROMPT_ITEM_TEXT, values[i]};
    s_Admit.playingClass = 0;
    // Raised before the send, because the library has this flag's address and may look at it on
    // receiving the image.
    g_ImmediatePromptFlag = 1;
    PlayTextPromptList(n, items);
    return 1;
}

int32_t PlayRepeatPrompt(int32_t count, const PromptItem* items) {
    if (MoreUrgentPlaying(6)) return 0;
    s_Admit.playingClass = 6;
    PlayTextPromptList(count, items);
    return 1;
}

int32_t AnnounceTrafficStatus(int32_t state) {
    // Refused before the flags change, so the same status can still be announced by a later call.
    if (MoreUrgentPlaying(10)) return 0;
    // The flags suppress repeats. State 0 twice speaks once; state 1 then speaks again and sets
    // both update bits; going back to state 0 is silent but rearms state 1.
    uint8_t& f = s_Admit.trafficFlags;
    const char16_t* text = nullptr;
    if (state == 0) {
        if ((f & kTrafficUpdated) == 0) text = kTrafficUpdatedText;
        f = kTrafficUpdated;
    } else if (state == 1) {
        if ((f & kTrafficUpdatedAgain) == 0) text = kTrafficUpdatedText;
        f = kTrafficUpdated | kTrafficUpdatedAgain;
    } else if (state == 2) {
        if ((f & kTrafficNoService) == 0) text = kTrafficNoServiceText;
        f = kTrafficNoService;
    } else {
        // An unknown state forgets the repeat and no-service marks but keeps the first update
        // mark.
        f &= kTrafficUpdated;
    }
    if (text == nullptr) return 0;
    s_Admit.playingClass = 10;
    SpeakPromptText(text);
    return 1;
}

void RunGuidanceVoice() {
    PromptItem items[GUIDANCE_VOICE_ITEMS];
    int32_t n = 0, slot = 0, urgency = PROMPT_CLASS_NONE, distance = -1;
    NavContext* nav = GetNavContext();
    bool route = nav != nullptr && nav->route != nullptr && nav->route->present == 1;
    if (route) {
        const VehicleState* car = nav->vehicle;
        if (g_RouteStartPromptPending != 0 && car != nullptr && car->stateByte != 2 &&
            g_VoiceLinks.DistanceToRoute(car->x, car->y, ROUTE_START_DISTANCE) <
                ROUTE_START_DISTANCE)
            items[n++] = PromptItemOf(prompt_id::kRouteStart);
        // Cleared on the first step with a route, even if the vehicle was too far away, so the
        // start sentence gets one try. Without a route it stays due.
        g_RouteStartPromptPending = 0;
        int32_t composed =
            g_VoiceLinks.ComposeGuidanceSentence(nav, 0, items, n, GUIDANCE_VOICE_ITEMS, &slot);
        // The composer appends after the n items already present. A result outside the array's
        // range is ignored, leaving the route-start item alone.
        if (composed > n && composed <= GUIDANCE_VOICE_ITEMS) n = composed;
        ManeuverInfo m{};
        if (n > 0 && g_VoiceLinks.GetUpcomingManeuver(nav, int16_t(slot), &m) == 0) {
            urgency = 1;
            distance = m.distance;
            // Class 2 goes to the camera gate first. If admitted there, an ordinary sentence is
            // then classed 1 by AdmitGuidancePrompt, which becomes the stored class.
            if (m.type == 8 && (m.subtypeWord & MANEUVER_SUBTYPE_MASK) == 3) urgency = 2;
            if (m.type == 8 && (m.subtypeWord & MANEUVER_SUBTYPE_MASK) == 2) urgency = 8;
        }
    }
    if (n == 0 && g_MainSettings != nullptr && g_MainSettings->UserPointAlertsOn != 0) {
        intptr_t value = FindUserPointAlert();
        if (value != -1) {
            items[n++] = PromptItem{PROMPT_ITEM_TEXT, value};
            RememberUserPointAlert(value);
            // The alert text has no class of its own; this mark makes the classifier return 6.
            s_Admit.placeAlertRequest = 1;
        }
    }
    // The camera gate must come first: on refusal it may sound the tone, and the guidance gate is
    // then skipped.
    if (n > 0 && PlayCameraBeepOrAdmit(urgency) != 0 &&
        AdmitGuidancePrompt(n, items, urgency) != 0) {
        SetPromptLogContext(urgency == PROMPT_CLASS_NONE ? -1 : slot, distance);
        const uint32_t before = PromptsSent();
        PlayPrompt(n, items);
        // PlayPrompt may send nothing, for instance when muted, so the image is remembered only if
        // the counter moved.
        if (IsRouteStartItem(items[0]) && PromptsSent() != before)
            s_Admit.routeStartSent = PromptsSent();
    }
    g_VoiceLinks.AnnounceUserCamera();
}
