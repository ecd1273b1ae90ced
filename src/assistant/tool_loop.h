#pragma once
// What both chat loops do with each finished pass.
#include "assistant/openai_stream.h"
#include "assistant/records.h"

namespace orvel::assistant {

// Passes of one chat call at the most; a model that keeps calling tools ends there with its text.
inline constexpr int MAX_PASSES = 6;

// Adds the pass's token counts and text to the result.
void add_pass(AiChatResult& result, const PassResult& pass);

// When the pass asked for modify_files, those calls (in order) become the result's proposals and the
// loop ends without running the pass's other calls: true then.
bool take_proposals(AiChatResult& result, const PassResult& pass);

}  // namespace orvel::assistant
