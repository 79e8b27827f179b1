// Runs before the game's main(): the address's parameters become its arguments,
// and the data folder is the browser's persistent storage (IndexedDB), read in
// before the game opens its store.
(function () {
  var params = new URLSearchParams(typeof location !== "undefined" ? location.search : "");
  var args = [];
  if (params.has("autopilot")) {
    args.push("--autopilot");
    var matches = params.get("autopilot");
    if (/^[0-9]{1,4}$/.test(matches)) args.push("--matches", matches);
  }
  var seed = params.get("seed");
  if (seed && /^[0-9]{1,15}$/.test(seed)) args.push("--seed", seed);
  Module["arguments"] = args;

  Module["preRun"] = Module["preRun"] || [];
  Module["preRun"].push(function () {
    FS.mkdir("/data");
    FS.mount(IDBFS, {}, "/data");
    addRunDependency("vl-storage");
    FS.syncfs(true, function (err) {
      if (err) console.warn("vorlance: stored data not read: " + err);
      removeRunDependency("vl-storage");
    });
  });

  // Copies the data folder out to IndexedDB. One copy at a time; a request while
  // one runs makes one more copy afterwards, so the last write always goes out.
  var syncing = false, again = false;
  Module["vlSyncStorage"] = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn("vorlance: stored data not saved: " + err);
      Module["vlSyncs"] = (Module["vlSyncs"] || 0) + 1;
      if (again) { again = false; Module["vlSyncStorage"](); }
    });
  };
  Module["vlSyncPending"] = function () { return syncing || again; };
})();
