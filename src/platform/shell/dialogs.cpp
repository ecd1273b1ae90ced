// Native open, save and message dialogs (GtkFileChooserNative, so a desktop portal serves them where
// one runs), modal to the launcher window.
#include <cctype>
#include <filesystem>

#include "platform/shell/shell_impl.h"

namespace orvel::shell {
namespace {
namespace fs = std::filesystem;

// "*.[mM][rR][pP][aA][cC][kK]": file name patterns are case-sensitive, extensions are not.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& ext : f.extensions) {
            if (ext == "*") gtk_file_filter_add_pattern(filter, "*");
            else gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

void start_in(GtkFileChooser* chooser, const std::string& default_path, bool saving) {
    if (default_path.empty()) return;
    std::error_code ec;
    const fs::path p(default_path);
    if (fs::is_directory(p, ec)) {
        gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (saving) {
        if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
            gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else if (fs::exists(p, ec)) {
        gtk_file_chooser_set_filename(chooser, p.c_str());
    } else if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) {
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    }
}

template <class Done>
void run_native(GtkFileChooserNative* dialog, Done done) {
    auto* held = new Done(std::move(done));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
            auto* finish = static_cast<Done*>(data);
            (*finish)(GTK_FILE_CHOOSER(d), response == GTK_RESPONSE_ACCEPT);
            g_object_unref(d);
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<Done*>(data); }, GConnectFlags(0));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(Shell::Impl& shell, OpenDialogOptions options,
                      std::function<void(std::optional<std::vector<std::string>>)> done) {
    const GtkFileChooserAction action =
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        options.title.empty() ? nullptr : options.title.c_str(), GTK_WINDOW(shell.window), action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!options.directory) add_filters(chooser, options.filters);
    start_in(chooser, options.default_path, false);
    run_native(dialog, [done = std::move(done)](GtkFileChooser* c, bool accepted) {
        if (!accepted) return done(std::nullopt);
        std::vector<std::string> paths;
        GSList* files = gtk_file_chooser_get_filenames(c);
        for (GSList* it = files; it; it = it->next) {
            paths.emplace_back(static_cast<char*>(it->data));
            g_free(it->data);
        }
        g_slist_free(files);
        done(std::move(paths));
    });
}

void show_save_dialog(Shell::Impl& shell, SaveDialogOptions options,
                      std::function<void(std::optional<std::string>)> done) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), GTK_WINDOW(shell.window),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filters(chooser, options.filters);
    start_in(chooser, options.default_path, true);
    run_native(dialog, [done = std::move(done)](GtkFileChooser* c, bool accepted) {
        if (!accepted) return done(std::nullopt);
        gchar* name = gtk_file_chooser_get_filename(c);
        if (!name) return done(std::nullopt);
        std::string path(name);
        g_free(name);
        done(std::move(path));
    });
}

void show_message_dialog(Shell::Impl& shell, MessageDialogOptions options, std::function<void(bool)> done) {
    const GtkMessageType type = options.kind == MessageKind::error     ? GTK_MESSAGE_ERROR
                                : options.kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                                                                       : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(shell.window), GTK_DIALOG_MODAL, type,
                                               options.ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                               options.message.c_str());
    if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    auto* held = new std::function<void(bool)>(std::move(done));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            (*static_cast<std::function<void(bool)>*>(data))(response == GTK_RESPONSE_OK);
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        GConnectFlags(0));
    gtk_widget_show(dialog);
}

// Shell's public dialog calls may come from any thread; the dialogs live on the main thread.
void Shell::open_dialog(OpenDialogOptions options, std::function<void(std::optional<std::vector<std::string>>)> done) {
    impl_->post([impl = impl_.get(), options = std::move(options), done = std::move(done)]() mutable {
        show_open_dialog(*impl, std::move(options), std::move(done));
    });
}

void Shell::save_dialog(SaveDialogOptions options, std::function<void(std::optional<std::string>)> done) {
    impl_->post([impl = impl_.get(), options = std::move(options), done = std::move(done)]() mutable {
        show_save_dialog(*impl, std::move(options), std::move(done));
    });
}

void Shell::message_dialog(MessageDialogOptions options, std::function<void(bool)> done) {
    impl_->post([impl = impl_.get(), options = std::move(options), done = std::move(done)]() mutable {
        show_message_dialog(*impl, std::move(options), std::move(done));
    });
}

}  // namespace orvel::shell
