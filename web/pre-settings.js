// Runs before the game's main(): the deployment's settings (the same settings.json as
// the desktop's data folder holds, app/Settings.h) come from beside the page, since
// nothing outside the page can write into its storage. None, or none within 3 s: the
// defaults, with the cross-promotion off. The file is asked for again on every start.
(function () {
  Module["preRun"] = Module["preRun"] || [];
  Module["preRun"].push(function () {
    FS.mkdir("/deploy");
    if (typeof fetch !== "function") return;
    addRunDependency("vl-settings");
    var controller = new AbortController();
    var timer = setTimeout(function () { controller.abort(); }, 3000);
    fetch("settings.json", { cache: "no-cache", credentials: "same-origin", signal: controller.signal })
      .then(function (r) { return r.ok ? r.arrayBuffer() : null; })
      .then(function (bytes) {
        // The game reads it with its own size limit and says what it refuses.
        if (bytes) FS.writeFile("/deploy/settings.json", new Uint8Array(bytes));
      })
      .catch(function () {})
      .then(function () {
        clearTimeout(timer);
        removeRunDependency("vl-settings");
      });
  });
})();
