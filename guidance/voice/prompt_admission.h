// Admission of prompts by urgency, the guidance voice step and the short system notices. There
// is no queue: a prompt is sent at once or dropped, by its urgency class (0 most urgent .. 10)
// against the class of the prompt still playing, as the customer library reports it. Only
// admitted prompts change the playing class (12 before the first); it is never reset when a
// sound ends. Main thread only.
#pragma once

#include "guidance/voice/prompt_table.h"

#include <cstdint>

constexpr int32_t PROMPT_CLASS_NONE = 12;
constexpr int32_t GUIDANCE_VOICE_ITEMS = 10;
constexpr int32_t ROUTE_START_DISTANCE = 15000; // map units from the route
// The route-start prompt waits this long, polling, while a class-0 prompt plays; then it is
// dropped.
constexpr uint32_t ROUTE_START_WAIT_MS = 3000;
constexpr uint32_t ROUTE_START_POLL_MS = 100;
constexpr int32_t NOTICE_TEXT_UNITS = 384;

// Set by start-up and by a new route: the route-start prompt is due.
extern int32_t g_RouteStartPromptPending;
// Deferred notices of the map screens are spoken (layer profile position 7).
extern uint16_t g_NoticeVoiceEnabled;

void SetPromptPriority(int32_t urgency);
int32_t GetPromptPriority();

// Admission entries: 1 when the prompt was admitted (and played), 0 when refused.
int32_t PlaySystemPrompt(int32_t count, const PromptItem* items); // class 7
int32_t PlayCameraBeepOrAdmit(int32_t urgency);                   // 2 and 3
int32_t AdmitGuidancePrompt(int32_t count, const PromptItem* items, int32_t urgency);
int32_t PlayNoticeDeferred(int32_t play, int32_t count, const char16_t* const* texts); // 4
int32_t PlayStatusPrompt(int32_t count, const char16_t* const* texts);                 // class 9
int32_t PlayCameraPrompt(int32_t count, const PromptItem* items);                      // class 3
int32_t PlayCameraTexts(int32_t count, const char16_t* const* texts);                  // class 3
int32_t PlayImmediatePrompt(int32_t count, const intptr_t* values);                    // class 0
int32_t AnnounceTrafficStatus(int32_t state);                                          // class 10
int32_t PlayRepeatPrompt(int32_t count, const PromptItem* items);                      // class 6
// The class of a guidance-step list (see prompt_admission.cpp).
int32_t ClassifyGuidancePrompt(int32_t count, const PromptItem* items, int32_t urgency);
// Speaks a notice at once and sets the playing class to 0: 1. While the route-start sentence
// plays nothing is said (0), and the caller keeps its notice for later: the start sentence
// waits for a notice, so a notice does not cut it either.
int32_t SpeakNotice(const char16_t* text);

// One-item prompts without admission: the feedback tone (1), re-route (2), prompt 5.
void PlayFeedbackTone();
void PlayReroutePrompt();
void PlayPrompt5();
// The item of a prompt id for the voice in use: {1, text or id} with the speech voice, else
// {0, id}.
PromptItem PromptItemOf(int32_t id);

// The guidance voice step of the map screens: route start, the due announcement, user-place
// alerts, then the user-camera warning.
void RunGuidanceVoice();

// Traffic notice marks (tests).
uint8_t TrafficNoticeFlags();
// Forgets the playing class, the notices and the place-alert memory (start-up; tests).
void ResetPromptAdmission();
