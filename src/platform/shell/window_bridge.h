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
//
// Each needs its permission in the window's capability (frontend/app/shell.json).
#include <string>
#include <variant>

#include "platform/json.h"
#include "platform/result.h"
#include "platform/shell/shell.h"

namespace orvel::shell {

struct CloseWindow {};
struct StartDragging {};
struct OpenPath { std::string path; };
struct WriteClipboard { std::string text; };

using WindowRequest = std::variant<CloseWindow, StartDragging, OpenDialogOptions, SaveDialogOptions,
                                   MessageDialogOptions, OpenPath, WriteClipboard>;

struct ParsedWindowRequest {
    WindowRequest request;
    std::string permission;  // e.g. "dialog:open"
};

// Decodes one message; the error names the command or the argument that is wrong.
Result<ParsedWindowRequest> parse_window_request(const Json& message);

}  // namespace orvel::shell
