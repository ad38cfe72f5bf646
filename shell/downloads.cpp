/*
 * Sends each download of a web context through a save dialog before anything is written to disk.
 * attachDownloads listens for new downloads, and each one then gets a destination handler of its
 * own, which sets the chosen address or cancels the download.
 */
#include "shell/downloads.h"

namespace qor::shell {

namespace {

gboolean onDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer) {
    // A download need not come from a view; the dialog then opens without a parent window.
    WebKitWebView* view = webkit_download_get_web_view(download);
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    gtk_file_chooser_set_current_name(files, suggestedName);
    // This call runs a nested main loop and returns once the user has answered; any answer but
    // accept, such as closing the dialog, cancels the download.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* uri = gtk_file_chooser_get_uri(files);
        webkit_download_set_allow_overwrite(download, TRUE);  // the dialog asked already
        webkit_download_set_destination(download, uri);
        g_free(uri);
    } else {
        webkit_download_cancel(download);
    }
    g_object_unref(chooser);
    // TRUE ends the signal here, so no later handler picks a destination as well.
    return TRUE;
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
}

}  // namespace

void attachDownloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

}  // namespace qor::shell
