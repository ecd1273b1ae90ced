/*
 * Holds a chat with the Anthropic Messages API in passes, each one a streamed request. The data
 * lines of an answer go to AnthropicStream::take, which emits text as it arrives and gathers tool
 * calls by block index; finish then turns them into one PassResult. Tool calls are run and
 * appended to the messages with their results, so the next pass sends the model everything so far.
 * The chat ends with a pass that has no tool calls or whose proposals are taken, or after
 * MAX_PASSES.
 */
#include "assistant/anthropic_chat.h"

#include "assistant/sse_lines.h"
#include "assistant/stream_request.h"
#include "assistant/text.h"
#include "assistant/tool_definitions.h"
#include "assistant/tool_loop.h"

namespace orvel::assistant {

namespace {

std::optional<std::uint64_t> count_at(const Json& object, const char* outer, const char* key) {
    const Json* inner = member(object, outer);
    return inner ? whole_member(*inner, key) : std::nullopt;
}

// The API takes system text in a field of its own, not as a message, so system messages are
// gathered wherever they stand: A and B become A, an empty line, B.
std::string joined_system_text(const SortedJson& conversation) {
    std::string out;
    bool first = true;
    for (const auto& message : conversation) {
        if (!message.is_object() || message.value("role", SortedJson()) != "system") continue;
        if (!first) out += "\n\n";
        first = false;
        const auto& content = message.value("content", SortedJson());
        if (content.is_string()) out += content.get<std::string>();
    }
    return out;
}

// A role that is missing or not a string is sent as user, and such content as an empty string.
SortedJson message_list(const SortedJson& conversation) {
    SortedJson out = SortedJson::array();
    for (const auto& message : conversation) {
        if (!message.is_object()) continue;
        const auto role = message.value("role", SortedJson());
        if (role == "system") continue;
        const auto content = message.value("content", SortedJson());
        out.push_back({{"role", role.is_string() ? role : SortedJson("user")},
                       {"content", content.is_string() ? content : SortedJson("")}});
    }
    return out;
}

}  // namespace

// The block index ties a tool call's start, with its id and name, to the later pieces of its
// arguments. The slot is made on first use, and an event without an index goes to slot 0.
AnthropicStream::Slot& AnthropicStream::slot_of(const Json& event) {
    return slots_[whole_member(event, "index").value_or(0)];
}

// Answers false only at message_stop, which ends the reading. Data that is no JSON object and
// event types not handled here are passed over.
bool AnthropicStream::take(std::string_view data) {
    auto parsed = parse_json(data);
    if (!parsed || !parsed->is_object()) return true;
    const Json& event = *parsed;
    const std::string* type = text_member(event, "type");
    if (!type) return true;

    if (*type == "message_start") {
        const Json* message = member(event, "message");
        if (message)
            if (auto n = count_at(*message, "usage", "input_tokens")) pass_.usage.prompt_tokens = *n;
    } else if (*type == "message_delta") {
        // The API's count is a running total, so a later one replaces the earlier one instead of
        // being added.
        if (auto n = count_at(event, "usage", "output_tokens")) pass_.usage.completion_tokens = *n;
    } else if (*type == "content_block_start") {
        const Json* block = member(event, "content_block");
        const std::string* block_type = block ? text_member(*block, "type") : nullptr;
        if (block_type && *block_type == "tool_use") {
            Slot& slot = slot_of(event);
            if (const std::string* id = text_member(*block, "id")) slot.id = *id;
            if (const std::string* name = text_member(*block, "name")) slot.name = *name;
        }
    } else if (*type == "content_block_delta") {
        const Json* delta = member(event, "delta");
        const std::string* delta_type = delta ? text_member(*delta, "type") : nullptr;
        if (delta_type && *delta_type == "input_json_delta") {
            // A piece may end in the middle of a value, such as {"a": and then 1}, so the pieces
            // are only joined here and parsed in finish.
            if (const std::string* partial = text_member(*delta, "partial_json")) slot_of(event).arguments += *partial;
        } else if (delta_type && *delta_type == "text_delta") {
            if (const std::string* text = text_member(*delta, "text", EmptyText::as_none)) {
                pass_.text += *text;
                emit_text(events_, "content", *text);
            }
        }
    } else if (*type == "message_stop") {
        return false;
    }
    return true;
}

// To be called once, after the last event, as it moves the gathered calls and text out. A call
// whose arguments do not parse is kept, with an empty object in their place.
PassResult AnthropicStream::finish() {
    for (auto& [index, slot] : slots_) {
        auto parsed = parse_json(slot.arguments);
        pass_.tool_calls.push_back(
            {std::move(slot.id), std::move(slot.name), parsed ? std::move(*parsed) : Json::object()});
    }
    slots_.clear();
    pass_.usage.total_tokens = pass_.usage.prompt_tokens + pass_.usage.completion_tokens;
    return std::move(pass_);
}

std::string anthropic_messages_address(std::string_view base) {
    // A base may already end in /v1: host/v1/ loses the slash, then the /v1, and becomes
    // host/v1/messages, the same as plain host.
    base = without_trailing_slashes(base);
    while (base.ends_with("/v1")) base.remove_suffix(3);
    return std::string(base) + "/v1/messages";
}

Result<AiChatResult> ai_chat_anthropic(const AnthropicChat& chat, ToolContext& tools,
                                       std::chrono::milliseconds chunk_wait) {
    const std::string address = anthropic_messages_address(chat.base_url);
    const std::string system = joined_system_text(chat.conversation);
    const SortedJson tool_list = ai_anthropic_tools();
    SortedJson messages = message_list(chat.conversation);

    AiChatResult result;
    result.used_wiki = chat.used_wiki;
    for (int pass_number = 0; pass_number < MAX_PASSES; ++pass_number) {
        SortedJson body{{"model", chat.model},       {"max_tokens", 8192},   {"system", system},
                        {"messages", messages},      {"tools", tool_list},   {"temperature", 0.3},
                        {"stream", true}};
        StreamRequest post{.url = address,
                           .headers = {{"x-api-key", chat.key},
                                       {"anthropic-version", "2023-06-01"},
                                       {"Accept", "text/event-stream"},
                                       {"Content-Type", "application/json"}},
                           .body = dump_compact(body),
                           .secret = chat.key};
        // A new collector for each pass, as block indexes start again at 0 in every answer.
        AnthropicStream stream(tools.events);
        ORVEL_CHECK(stream_answer(tools.client, post, chunk_wait, [&](std::string_view line) {
            auto data = sse_data(line);
            return !data || stream.take(*data);
        }));
        PassResult pass = stream.finish();
        add_pass(result, pass);
        if (pass.tool_calls.empty() || take_proposals(result, pass)) break;

        // The API wants each tool_use block answered by a tool_result with the same id in the next
        // user message, so the model's own turn is repeated first. It refuses empty text blocks,
        // hence the check.
        SortedJson assistant_blocks = SortedJson::array();
        if (!pass.text.empty()) assistant_blocks.push_back({{"type", "text"}, {"text", pass.text}});
        for (const auto& call : pass.tool_calls)
            assistant_blocks.push_back(
                {{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", SortedJson(call.arguments)}});
        SortedJson results = SortedJson::array();
        for (const auto& call : pass.tool_calls)
            results.push_back({{"type", "tool_result"}, {"tool_use_id", call.id}, {"content", run_tool_call(call, tools)}});
        messages.push_back({{"role", "assistant"}, {"content", std::move(assistant_blocks)}});
        messages.push_back({{"role", "user"}, {"content", std::move(results)}});
    }
    return result;
}

}  // namespace orvel::assistant
