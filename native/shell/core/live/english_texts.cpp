/*
 * Supplies the English wording the failure page draws on: one sentence and one advice line are
 * picked by failure kind and by whether the page is the service's own, then escaped, so the texts
 * here stay plain, without markup.
 */
#include "trellis/live/live_texts.hpp"

namespace trellis {

const LiveTexts kEnglishLiveTexts{
    .lang = "en",
    .offline = "You are offline.",
    .unreachable = "The service cannot be reached.",
    .pageUnreachable = "This page cannot be reached.",
    .notSecure = "The connection is not secure.",
    .crashed = "The page stopped working.",
    .reconnecting = "It will reconnect by itself as soon as it can.",
    .notRetried = "It is not the service's own page, so it is not tried again by itself.",
    .notSecureAdvice = "The service's certificate was not accepted, so nothing was sent or shown.",
    .crashedAdvice = "It stopped twice in a short time, so it was not reloaded again.",
    .retry = "Retry",
    .back = "Back to the service",
    .downloadFinished = "Download complete",
    .showInFolder = "Show in folder",
};

}  // namespace trellis
