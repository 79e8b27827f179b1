// The browser's side of the page's services, linked into the module
// (--js-library): the C++ side declares these as extern "C" functions.
mergeInto(LibraryManager.library, {
  // Does nothing: its dependencies are two of emscripten's helpers that SDL's browser
  // audio calls, and that the SDL built from Debian's source does not ask for itself.
  vl_web_audio_helpers__deps: ["$dynCall", "$autoResumeAudioContext"],
  vl_web_audio_helpers: function () {},

  // Copies the data folder to IndexedDB (web/pre.js holds the one-at-a-time logic).
  vl_web_sync_storage: function () {
    Module["vlSyncStorage"]();
  },

  // noopener: the new tab gets no handle on the game's page.
  vl_web_open_tab: function (address) {
    try {
      return window.open(UTF8ToString(address), "_blank", "noopener") !== undefined ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },

  // Reads the screenshot out of the page's file system into a File and hands it to
  // the browser's share sheet; a refusal or a cancelled sheet only shows in the console.
  vl_web_share_file__deps: ["$FS"],
  vl_web_share_file: function (path, subject, text) {
    if (typeof navigator === "undefined" || !navigator.share) return 0;
    var p = UTF8ToString(path);
    var data = { title: UTF8ToString(subject), text: UTF8ToString(text) };
    try {
      var file = new File([FS.readFile(p)], p.substring(p.lastIndexOf("/") + 1), { type: "image/png" });
      if (navigator.canShare && navigator.canShare({ files: [file] })) data.files = [file];
    } catch (e) {
      console.log("vorlance: screenshot not attached: " + e);
    }
    navigator.share(data).catch(function (e) {
      console.log("vorlance: share not completed: " + e);
    });
    return 1;
  },
});
