// Fetches one recording without playing it and prints how the transfer
// goes, the way 'sonatrix export' reports it: a line per tenth of the
// file, then the end of the transfer.
//
//   sonatrix script app/examples/progress.js
//
// Change `url` to a file or an http:// or https:// URL of your own.
var url = "app/sample/sample.ogg";

// No amount of audio is enough to start playing by itself.
player.minlength = 1000000;

var shown = -10;
player.on("downloading", function (item, status, percent) {
    if (status === "downloading" && percent >= shown + 10) {
        shown = percent - percent % 10;
        var bar = "";
        for (var i = 0; i < 20; ++i)
            bar += i < percent / 5 ? "#" : ".";
        print("downloading [" + bar + "] " + percent + "%");
    } else if (status === "streaming" && shown < 0) {
        shown = 0;
        print("streaming (the server gave no size)");
    } else if (status === "complete") {
        // The control mirrors the decoded length into maxDomain after each
        // block; the last block's audio comes after that.
        print(item + ": complete, " + Math.floor(player.maxDomain) + " s of audio or more");
        quit(0);
    }
});
player.on("status", function (s) {
    print("status: " + s);
});

player.add(url);
