/*
 * Holds two HTML documents as string literals and assembles them from a shared head and separate
 * bodies. The live page's script polls /api/status, and its show() redraws the tables, button
 * labels and level grids from the JSON; the buttons post to /api/outputs and the form to /login.
 * Element ids, CSS classes and JSON field names tie the markup, the script and StatusJson
 * together, so a name changed in one place must change in the others. The login page has no
 * script, just the form.
 */
#include "http/statusPage.h"

namespace http {

namespace {

// Goes inside a head element that the caller has opened and leaves it open, so that each page can
// add its own title and close it. The script assigns the classes ok, warn, bad and off to table
// cells by state, and hi to grid cells with a bright background, where the text must turn black to
// stay readable.
constexpr std::string_view Style = R"page(<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body{font-family:system-ui,sans-serif;margin:0;padding:.6em;background:#111;color:#ddd;font-size:15px}
h1{font-size:1.15em;margin:.2em 0 .5em}h2{font-size:1em;margin:1em 0 .3em;color:#9bd}
table{border-collapse:collapse;width:100%}td,th{text-align:left;padding:.15em .4em;border-bottom:1px solid #333;font-weight:normal}
th{color:#888}.ok{color:#5d5}.warn{color:#eb4}.bad{color:#f66}.off{color:#888}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(2.1em,1fr));gap:1px}
.grid div{font:11px/1.7 monospace;text-align:center;background:#222;color:#ccc}
.grid div.hi{color:#000}button{font-size:1em;padding:.3em .8em;margin:.2em .4em .2em 0}
input{font-size:1em;padding:.3em}#note{color:#eb4}.wide{overflow-x:auto}
</style>
)page";

// The "page" delimiter is needed because the script contains a parenthesis followed by a quote,
// which would end a plain raw string. Each poll is scheduled 250 ms after the last one finished,
// so slow answers do not pile up; a 401 reloads the page to reach the login form. Only cells whose
// level differs from `shown` are redrawn: level 200 gives rgb(200,200,140) and, being above 140,
// black text. A button asks for the opposite of `state`, which changes with the next poll, not
// with the click. Names are set through textContent, so markup in them appears as text.
constexpr std::string_view Body = R"page(<title>Receive Data From LumetoNet</title>
</head><body>
<h1>Receive Data From LumetoNet <span id="version" class="off"></span></h1>
<div id="note"></div>
<h2>Show players</h2>
<div class="wide"><table><thead><tr><th>Address</th><th>Frames</th><th>Bad sum</th><th>Acked</th><th>Per s</th><th>Last</th></tr></thead>
<tbody id="players"></tbody></table></div>
<h2>Listeners</h2><table><tbody id="listeners"></tbody></table>
<h2>Outputs</h2>
<div><button id="ftdi" data-output="ftdi">on FTDI</button><button id="map3d" data-output="map3d">on Map 3D</button></div>
<table><tbody id="outputs"></tbody></table>
<div id="inputs" hidden><h2>Input sources</h2>
<div class="wide"><table><thead><tr><th>Source</th><th>Universe</th><th>Priority</th><th>State</th><th>Channels held</th></tr></thead>
<tbody id="sources"></tbody></table></div></div>
<h2>Universe 1</h2><div class="grid" id="u1"></div>
<h2>Universe 2</h2><div class="grid" id="u2"></div>
<h2>Token</h2>
<form method="post" action="/login"><input type="password" name="token" placeholder="the bridge's token"
 autocomplete="current-password"> <button type="submit">Keep</button></form>
<script>
"use strict";
const $ = id => document.getElementById(id);
const cells = [[], []];
for (const u of [0, 1]) {
  const grid = $("u" + (u + 1));
  for (let c = 0; c < 512; ++c) {
    const d = document.createElement("div");
    d.id = "u" + (u + 1) + "c" + (c + 1);
    d.title = "channel " + (c + 1);
    d.textContent = "0";
    grid.appendChild(d);
    cells[u].push(d);
  }
}
const shown = [new Array(512).fill(0), new Array(512).fill(0)];
let state = {ftdi: true, map3d: true};
function row(body, values, cls) {
  const tr = document.createElement("tr");
  values.forEach((v, i) => {
    const td = document.createElement("td");
    td.textContent = v;
    if (cls && cls[i]) td.className = cls[i];
    tr.appendChild(td);
  });
  body.appendChild(tr);
}
function fill(id, rows) {
  const body = $(id);
  body.textContent = "";
  rows.forEach(r => row(body, r[0], r[1]));
}
function age(s) { return s < 1 ? Math.round(s * 1000) + " ms" : s.toFixed(1) + " s"; }
function show(s) {
  $("version").textContent = s.version + ", up " + Math.floor(s.uptimeSeconds) + " s";
  fill("players", s.showPlayers.map(p => [[p.protocol.toUpperCase() + " " + p.address, p.frames, p.badChecksums,
    p.acknowledged, p.framesPerSecond.toFixed(1), age(p.lastFrameAgeSeconds)],
    [null, null, p.badChecksums ? "bad" : null, null, null, p.lastFrameAgeSeconds > 2 ? "warn" : "ok"]]));
  fill("listeners", s.listeners.map(l => [[l.protocol.toUpperCase() + " port " + l.port,
    l.enabled ? "Enabled" : "Disabled", l.protocol === "tcp" ? l.connections + " connected" : ""],
    [null, l.enabled ? "ok" : "bad", null]]));
  const o = s.outputs, rows = [];
  state = {ftdi: o.ftdi.on, map3d: o.map3d.on};
  $("ftdi").textContent = "on FTDI: " + (o.ftdi.on ? "on" : "off");
  $("map3d").textContent = "on Map 3D: " + (o.map3d.on ? "on" : "off");
  rows.push([["USB", o.ftdi.on ? "on" : "off", o.ftdi.attached + " attached"], [null, o.ftdi.on ? "ok" : "off", null]]);
  for (const i of o.ftdi.interfaces)
    rows.push([["USB " + i.serial, i.kind, (i.open ? "open" : "missing" + (i.lastError ? ": " + i.lastError : "")) +
      ", " + i.writes + " writes" + (i.failures ? ", " + i.failures + " failed" : "")],
      [null, null, i.open && !i.failures ? "ok" : i.open ? "warn" : "bad"]]);
  rows.push([["Preview", o.map3d.on ? "on" : "off", o.map3d.ready ? "regions ready" : "no regions"],
    [null, o.map3d.on ? "ok" : "off", o.map3d.ready ? "ok" : "bad"]]);
  for (const n of o.network)
    rows.push([[(n.protocol === "sacn" ? "sACN " : "Art-Net ") + (n.interface || "default"),
      n.state + (n.address ? " from " + n.address : "") + (n.lastError ? ": " + n.lastError : ""),
      Math.round(n.packetsPerSecond) + " packets/s" + (n.protocol === "artnet" ? ", " + n.nodes + " nodes" : "")],
      [null, n.state === "sending" ? "ok" : n.state !== "failing" ? "warn" : "bad", null]]);
  for (const n of o.nodes)
    rows.push([["Node " + n.address, n.shortName, "Port-Addresses " + n.portAddresses.join(", ")], []]);
  fill("outputs", rows);
  const sources = s.inputSources || [];
  $("inputs").hidden = sources.length === 0;
  fill("sources", sources.map(i => [[(i.protocol === "sacn" ? "sACN " : "Art-Net ") +
    (i.name ? i.name + " " : "") + (i.cid ? i.cid.slice(0, 8) : i.address), i.universe + " to " + i.feeds, i.priority,
    i.live ? "live" : "waiting", i.channelsHeld], [null, null, null, i.live ? "ok" : "warn", null]]));
  for (const u of [0, 1]) {
    const levels = s.universes[u];
    for (let c = 0; c < 512; ++c) {
      const v = levels[c];
      if (v === shown[u][c]) continue;
      shown[u][c] = v;
      const d = cells[u][c];
      d.textContent = v;
      d.style.background = "rgb(" + v + "," + v + "," + Math.round(v * 0.7) + ")";
      d.className = v > 140 ? "hi" : "";
    }
  }
}
async function poll() {
  try {
    const r = await fetch("/api/status", {cache: "no-store", credentials: "same-origin"});
    if (r.status === 401) { location.reload(); return; }
    if (r.ok) { show(await r.json()); $("note").textContent = ""; }
  } catch (e) {
    $("note").textContent = "The bridge does not answer.";
  }
  setTimeout(poll, 250);
}
for (const b of [$("ftdi"), $("map3d")])
  b.addEventListener("click", async () => {
    const out = b.dataset.output, body = {};
    body[out] = !state[out];
    const r = await fetch("/api/outputs", {method: "POST", credentials: "same-origin",
      headers: {"Content-Type": "application/json"}, body: JSON.stringify(body)});
    $("note").textContent = r.status === 401 ? "Switching the outputs needs the token: keep it below." : "";
  });
poll();
</script>
</body></html>
)page";

}  // namespace

// The view points into a string that lives until the program ends, so callers may hold on to it.
// Respond still copies it for each answer, because its page() helper takes a std::string of its
// own.
std::string_view StatusPageHtml()
{
    // Built on the first call and reused afterwards. The language guarantees that the
    // initialisation of a static local runs once even when several server threads arrive together,
    // and the string is const from then on, so no lock is needed. Style must come before Body,
    // since Body begins with the title and then closes the head.
    static const std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head>\n" + std::string(Style) + std::string(Body);
    return page;
}

// Makes a new string at each call because the text depends on `wrong`. The routes pass true after
// a failed login or a wrong credential, and false when the request brought no credential at all.
std::string LoginPageHtml(bool wrong)
{
    // Only fixed text goes in, so the token that was tried is not repeated in the page. The field
    // must keep the name "token", as in the live page's form, because both post to the same /login
    // route.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head>\n" + std::string(Style) +
           "<title>Receive Data From LumetoNet</title>\n</head><body>\n<h1>Receive Data From LumetoNet</h1>\n" +
           (wrong ? "<p class=\"bad\">That is not the bridge's token.</p>\n" : "") +
           "<p>This status page needs the bridge's token. The Outputs dialog shows it under \"Status page\".</p>\n"
           "<form method=\"post\" action=\"/login\"><input type=\"password\" name=\"token\" autofocus "
           "autocomplete=\"current-password\"> <button type=\"submit\">Open</button></form>\n</body></html>\n";
}

}  // namespace http
