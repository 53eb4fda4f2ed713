// Scans a list of recordings: each plays for five seconds, then the next
// one, and every event the control raises is printed on its way. The scan
// goes round without end; this script stops once every recording has had
// its turn.
//
//   sonatrix script app/examples/scan.js
//
// Paths are relative to the directory sonatrix runs in; URLs work too.
var recordings = [
    "app/sample/sample.ogg",
    "build/app/sample.ogg",
];
var seconds = 5;

var events = ["nowPlaying", "downloading", "status", "stopped", "paused", "playing",
              "nextEvent", "clicked", "scrollReleased", "mouseOver", "mouseOut"];
events.forEach(function (name) {
    player.on(name, function () {
        print(name, Array.prototype.slice.call(arguments).join(" "));
    });
});

// playTime comes twenty times a second while playing: print it once a
// second.
var shownSecond = -1;
player.on("playTime", function (now, total) {
    var second = now.split(".")[0];
    if (second !== shownSecond) {
        shownSecond = second;
        print("playTime", now, total);
    }
});

var turns = 0;
player.on("nowPlaying", function (item) {
    if (item !== "" && ++turns > recordings.length)
        quit(0);
});

player.scanList(recordings.join(","), seconds);
