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

  // The picture goes to the browser's share sheet where it can take files; elsewhere it
  // is downloaded under its own name (the game's toast says so). 1: the sheet, 2: downloaded.
  // A refused or cancelled sheet only shows in the console.
  vl_web_share_file__deps: ["$FS"],
  vl_web_share_file: function (path, subject, text) {
    var p = UTF8ToString(path);
    var name = p.substring(p.lastIndexOf("/") + 1);
    var file;
    try {
      file = new File([FS.readFile(p)], name, { type: "image/png" });
    } catch (e) {
      console.log("vorlance: no picture to share: " + e);
      return 0;
    }
    if (typeof navigator !== "undefined" && navigator.share && navigator.canShare &&
        navigator.canShare({ files: [file] })) {
      navigator.share({ title: UTF8ToString(subject), text: UTF8ToString(text), files: [file] }).catch(function (e) {
        console.log("vorlance: share not completed: " + e);
      });
      return 1;
    }
    try {
      var url = URL.createObjectURL(file);
      var a = document.createElement("a");
      a.href = url;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    } catch (e) {
      console.log("vorlance: picture not downloaded: " + e);
      return 0;
    }
    return 2;
  },

  // The first frame is drawn (web/index.html takes the loading screen away).
  vl_web_first_frame: function () {
    if (Module["vlFirstFrame"]) Module["vlFirstFrame"]();
  },

  // A match plays (1) or not (0): the page holds the screen's wake lock meanwhile.
  vl_web_keep_awake: function (on) {
    if (Module["vlKeepAwake"]) Module["vlKeepAwake"](on);
  },

  // The name field: shown, focused, its CSS rectangle and its text, each time one changes.
  vl_web_text_field: function (shown, focused, x, y, w, h, text) {
    if (Module["vlTextField"]) Module["vlTextField"](!!shown, !!focused, x, y, w, h, UTF8ToString(text));
  },
});
