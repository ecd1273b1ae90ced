#include "platform/shell/page_script.h"

#include <utility>

namespace orvel::shell {

std::string event_script(const std::string& event, const Json& payload) {
    // Both values go in as JSON text, which is a JavaScript literal: nothing from the payload can end
    // the expression early.
    const std::string args = dump_compact(Json(event)) + "," + dump_compact(payload);
    return "(function(n,p){var r=window.__orvelEvents;"
           "if(r&&typeof r.dispatch==='function'){r.dispatch(n,p);}"
           "else{(window.__orvelPendingEvents=window.__orvelPendingEvents||[]).push([n,p]);}})(" +
           args + ");";
}

bool PageScriptGate::admit(const std::string& script) {
    if (open_) return true;
    kept_.push_back(script);
    return false;
}

void PageScriptGate::load_started() { open_ = false; }

std::vector<std::string> PageScriptGate::load_committed() {
    open_ = true;
    std::vector<std::string> out;
    out.swap(kept_);
    return out;
}

std::string media_base_script(const std::string& base_url) {
    return "Object.defineProperty(window,'__ORVEL_MEDIA_BASE__',{value:" + dump_compact(Json(base_url)) +
           ",writable:false,configurable:false});";
}

std::string page_addresses_script(const Json& addresses) {
    const Json value = addresses.is_object() ? addresses : Json::object();
    return "Object.defineProperty(window,'__ORVEL_PAGE_ADDRESSES__',{value:Object.freeze(" + dump_compact(value) +
           "),writable:false,configurable:false});";
}

}  // namespace orvel::shell
