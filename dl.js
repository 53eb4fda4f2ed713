player.useCache = true;
player.cacheDir = "/tmp/scr/home/reccache";
player.on("downloading", function (item, status, percent) { if (percent > 10) print("half"); });
player.add("http://127.0.0.1:18765/dl.ogg");
