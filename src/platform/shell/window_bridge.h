#pragma once
// The window bridge: the page's requests to its own window, the native dialogs, the opener and the
// clipboard. These are not page commands (the command table holds only the back end's commands); the
// page posts them to the script message handler `orvelWindow` as {cmd, args}:
//
//   cmd               args                                              answer
//   "close"           none                                              null
//   "start_dragging"  none                                              null (needs a held primary button)
//   "open_dialog"     {title?, directory?, multiple?, defaultPath?,     null when cancelled, else one path,
//                      filters?: [{name, extensions: ["zip", ...]}]}    or a list of paths with multiple
//   "save_dialog"     {title?, defaultPath?, filters?}                  null when cancelled, else the path
//   "message_dialog"  {title?, message, kind?: "info"|"warning"|"error", true for OK, false otherwise
//                      ask?: bool (OK and Cancel)}
//   "open_path"       {path}  an absolute local path                    null
//   "write_clipboard" {text}                                            null
//   "automation_drop" {uris: ["file:///...", ...], x?, y?}              null
//   "automation_dialog_answer" {paths: ["/...", ...] | null}            null
//
// Each needs its permission in the window's capability (frontend/app/shell.json), except the two
// automation hooks for the end-to-end harness, answered only in a window started with `--automation`
// and refused otherwise. "automation_drop" makes the shell deliver a file drop of those text/uri-list
// entries through the same steps as a drop from the desktop (enter, drop, the local paths sent to the
// page as "drag-drop" events), at the given position in the page's CSS pixels (default 0, 0).
// "automation_dialog_answer" queues what the next open dialog answers in place of the user: the chosen
// paths (one for a dialog that takes one), or null for a cancelled dialog; answers are used in the
// order they were queued, and with none queued the dialog shows as usual. The dialog request itself
// still needs its permission.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"
#include "platform/shell/app_context.h"
#include "platform/shell/shell.h"

namespace orvel::shell {

struct CloseWindow {};
struct StartDragging {};
struct OpenPath { std::string path; };
struct WriteClipboard { std::string text; };
struct AutomationDrop {
    std::vector<std::string> uris;
    double x = 0, y = 0;
};
struct AutomationDialogAnswer {
    std::optional<std::vector<std::string>> paths;  // none: the dialog is cancelled
};

using WindowRequest = std::variant<CloseWindow, StartDragging, OpenDialogOptions, SaveDialogOptions,
                                   MessageDialogOptions, OpenPath, WriteClipboard, AutomationDrop,
                                   AutomationDialogAnswer>;

struct ParsedWindowRequest {
    WindowRequest request;
    std::string permission;  // e.g. "dialog:open"; empty for the automation hook
    bool automation_only = false;  // answered only under --automation, whatever the capability says
};

// Decodes one message; the error names the command or the argument that is wrong.
Result<ParsedWindowRequest> parse_window_request(const Json& message);

// Whether the window may make this request: by its capability, or for the automation hook by the
// `--automation` flag alone. The error is the page's answer.
Result<void> check_window_request(const ParsedWindowRequest& request, const AppContext& context, bool automation);

// The local files among the entries of a dropped text/uri-list, in their order: a dragged web address
// or anything else that is no local file is left out.
std::vector<std::string> local_drop_paths(const std::vector<std::string>& uris);

}  // namespace orvel::shell
