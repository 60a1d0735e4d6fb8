// The page's sound device in headless chromium: clips decoded by the browser and a tracker module
// rendered by libmodplug come out of the page's speakers (an analyser on the page's output, and the
// loudest sample the device mixed), for as long as the desktop's mixer would play them, and are
// silent when they end, halt or pause; sound played before the page may play any is dropped, not
// kept, and the first key on the page lets it play. Then the player's page plays a game that plays
// a WAV clip and a tracker module through the script modules. The sounds are made here, byte by byte.
//   node tests/web/sound_test.mjs --build build-web/build --site build-web/site --node build-web/node
// --build holds the built morvane-web-sound-probe, --site the built site (tests/web/sound_test.sh
// builds both); --node holds puppeteer-core (scripts/web-test-setup.sh).
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const buildDir = resolve(options.build || 'build-web/build');
const nodeDir = resolve(options.node || 'build-web/node');
const siteDir = resolve(options.site || 'build-web/site');
const chromium = '/usr/bin/chromium';

// --- the sounds ----------------------------------------------------------------------------------
const kRate = 44100;

function le16(v) { return [v & 255, (v >> 8) & 255]; }
function le32(v) { return [v & 255, (v >> 8) & 255, (v >> 16) & 255, (v >>> 24) & 255]; }
function be16(v) { return [(v >> 8) & 255, v & 255]; }
function ascii(text) { return [...text].map((c) => c.charCodeAt(0)); }

// A mono 16-bit WAV of ms milliseconds, every sample at level: its loudness reads back exactly.
function wav(ms, level) {
  const count = Math.floor(kRate * ms / 1000);
  const data = [];
  for (let i = 0; i < count; ++i) data.push(...le16(level & 0xFFFF));
  return [...ascii('RIFF'), ...le32(36 + data.length), ...ascii('WAVEfmt '), ...le32(16), ...le16(1), ...le16(1),
    ...le32(kRate), ...le32(kRate * 2), ...le16(2), ...le16(16), ...ascii('data'), ...le32(data.length), ...data];
}

// A mono 8-bit WAV of count samples at rate, every one at 0x90 (+16 of 128).
function wav8(rate, count) {
  const data = new Array(count).fill(0x90);
  return [...ascii('RIFF'), ...le32(36 + data.length), ...ascii('WAVEfmt '), ...le32(16), ...le16(1), ...le16(1),
    ...le32(rate), ...le32(rate), ...le16(1), ...le16(8), ...ascii('data'), ...le32(data.length), ...data];
}

// A four-channel module (.mod) of one pattern: a looped square wave started on the first row and
// held, at one tick per row and 255 beats a minute, so its 64 rows last about 0.63 s (the desktop's
// sound tests play the same one).
function mod() {
  const sampleWords = 32;
  const bytes = new Array(20).fill(0);
  bytes.push(...new Array(22).fill(0), ...be16(sampleWords), 0, 64, ...be16(0), ...be16(sampleWords));
  for (let i = 2; i <= 31; ++i) bytes.push(...new Array(22).fill(0), ...be16(0), 0, 0, ...be16(0), ...be16(1));
  bytes.push(1, 127, ...new Array(128).fill(0), ...ascii('M.K.'));
  const cell = (sample, period, effect, parameter) =>
    [(sample & 0xF0) | (period >> 8), period & 255, ((sample & 15) << 4) | effect, parameter];
  bytes.push(...cell(1, 428, 0, 0), ...cell(0, 0, 15, 1), ...cell(0, 0, 15, 255), ...cell(0, 0, 0, 0));
  bytes.push(...new Array(63 * 16).fill(0));
  for (let i = 0; i < sampleWords; ++i) bytes.push(100);
  for (let i = 0; i < sampleWords; ++i) bytes.push(256 - 100);
  return bytes;
}

// A MIDI file's header and one empty track.
function midi() {
  return [...ascii('MThd'), 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, ...ascii('MTrk'), 0, 0, 0, 4, 0, 0xFF, 0x2F, 0];
}

// --- the page ------------------------------------------------------------------------------------
// The probe's page at /probe/, the site at /site/ with the test's game beside its examples.
const work = mkdtempSync(join(tmpdir(), 'morvane-sound-test-'));
const served = {
  '/probe/': join(here, 'sound', 'probe.html'),
  '/probe/morvane-web-sound-probe.js': join(buildDir, 'morvane-web-sound-probe.js'),
  '/probe/morvane-web-sound-probe.wasm': join(buildDir, 'morvane-web-sound-probe.wasm'),
  '/site/sound-game.zip': join(work, 'sound-game.zip'),
};
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css' };

function servedFile(path) {
  if (served[path]) return served[path];
  if (!path.startsWith('/site/') || path.includes('..')) return null;
  const name = path.slice('/site/'.length) || 'index.html';
  return join(siteDir, decodeURIComponent(name));
}

function serve() {
  const server = createServer((request, response) => {
    const file = servedFile(new URL(request.url, 'http://127.0.0.1').pathname);
    if (!file || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// Calls in the page: device members by name (tests/web/sound/sound_probe_main.cpp) and the sound
// levels the page shows (front/web/sound_library.js).
async function call(page, name, ...args) {
  return page.evaluate((name, args) => Module.ccall(name, 'number', args.map(() => 'number'), args), name, args);
}
async function decode(page, bytes) {
  return page.evaluate(async (bytes) => {
    const at = Module._malloc(bytes.length);
    Module.writeArrayToMemory(bytes, at);
    return Module.ccall('probe_decode', 'number', ['number', 'number'], [at, bytes.length], { async: true });
  }, bytes);
}
async function playTrack(page, bytes, loop) {
  return page.evaluate(async (bytes, loop) => {
    const at = Module._malloc(bytes.length);
    Module.writeArrayToMemory(bytes, at);
    return Module.ccall('probe_track', 'number', ['number', 'number', 'number'], [at, bytes.length, loop ? 1 : 0],
      { async: true });
  }, bytes, loop);
}
async function failure(page) {
  return page.evaluate(() => Module.UTF8ToString(Module.ccall('probe_failure', 'number', [], [])));
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The loudest sample the device mixed over the next ms milliseconds (0 to 1).
async function peakOver(page, ms) {
  await page.evaluate(() => window.morvane.sound.peak());
  await sleep(ms);
  return page.evaluate(() => window.morvane.sound.peak());
}
// The loudest of the samples the analyser holds, read a few times over ms milliseconds.
async function levelOver(page, ms) {
  let loudest = 0;
  for (let waited = 0; waited < ms; waited += 50) {
    loudest = Math.max(loudest, await page.evaluate(() => window.morvane.sound.level()));
    await sleep(50);
  }
  return loudest;
}
// Polls test (an async function) until it holds or ms pass; whether it held.
async function within(ms, test) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await test()) return true;
    await sleep(20);
  }
  return test();
}

function check(condition, what) {
  if (!condition) throw new Error(what);
}

// A clip at half the scale, and the level the output shows for it; the mixer's output and the
// speakers' go through conversions that may move it by a sample's step.
const kHalf = 16384;
const near = (value, expected) => Math.abs(value - expected) < 0.01;
const kSilence = 1 / 32768;

// --- the cases -----------------------------------------------------------------------------------
const cases = [
  ['WAV and FLAC clips are decoded by the browser and heard while they play, silent once they end', async (page) => {
    const clip = await decode(page, wav(800, kHalf));
    check(clip !== 0, `decodeClip failed: ${await failure(page)}`);
    check(await call(page, 'probe_clip_bytes', clip) === Math.floor(kRate * 0.8) * 4, 'clipBytes: 16-bit stereo frames');
    const flac = await page.evaluate(() => Module.ccall('probe_decode_flac', 'number', ['number', 'number'], [16384, 8],
      { async: true }));
    check(flac !== 0, `decodeClip(FLAC) failed: ${await failure(page)}`);
    check(await call(page, 'probe_clip_bytes', flac) === 8 * 4096 * 4, 'clipBytes of the FLAC clip');
    // Another rate and sample size: the browser converts it to the device's, about as long.
    const slow = await decode(page, wav8(8000, 8000));
    check(slow !== 0, `decodeClip(8-bit WAV at 8000 Hz) failed: ${await failure(page)}`);
    const slowFrames = await call(page, 'probe_clip_bytes', slow) / 4;
    check(Math.abs(slowFrames - kRate) < 64, `one second at 8000 Hz became ${slowFrames} frames`);
    check(await call(page, 'probe_play', slow, 7, 0) === 7, 'the 8-bit clip plays');
    const slowLevel = await peakOver(page, 300);
    check(Math.abs(slowLevel - 0.125) < 0.02, `the 8-bit clip's level: ${slowLevel}, not 0.125`);
    await call(page, 'probe_free', slow);
    const channel = await call(page, 'probe_play', clip, -1, 0);
    check(channel === 25, `the first play on an effects channel takes the first one, not ${channel}`);
    check(await call(page, 'probe_playing', channel) === 1, 'playing at once');
    const level = await levelOver(page, 300);
    check(near(level, 0.5), `the speakers' level while it plays: ${level}, not 0.5`);
    check(await within(1500, async () => await call(page, 'probe_playing', channel) === 0), 'ended within its length');
    await sleep(200);
    const after = await peakOver(page, 300);
    check(after < kSilence, `silent after its end: peak ${after}`);
    check(await levelOver(page, 200) < kSilence, 'the speakers are silent after its end');
    await call(page, 'probe_free', clip);
    check(await call(page, 'probe_play', flac, -1, 0) >= 25, 'the FLAC clip plays');
    const flacLevel = await peakOver(page, 300);
    check(near(flacLevel, 0.5), `the FLAC clip's level: ${flacLevel}, not 0.5`);
    await call(page, 'probe_free', flac);
  }],

  ['a clip plays its loop count, halts, pauses where it is and resumes, at the channel volume', async (page) => {
    const clip = await decode(page, wav(300, kHalf));
    const started = Date.now();
    check(await call(page, 'probe_play', clip, 3, 2) === 3, 'a play on a named channel takes it');
    check(await within(1500, async () => await call(page, 'probe_playing', 3) === 0), 'three plays end');
    const took = Date.now() - started;
    check(took >= 800, `three plays of 300 ms took ${took} ms`);

    check(await call(page, 'probe_play', clip, 4, -1) === 4, 'a play for ever');
    await sleep(1000);
    check(await call(page, 'probe_playing', 4) === 1, 'still playing past its length');
    await call(page, 'probe_pause', 4);
    await sleep(150);
    check(await call(page, 'probe_playing', 4) === 1, 'a paused channel counts as playing');
    check(await peakOver(page, 300) < kSilence, 'a paused channel is silent');
    await call(page, 'probe_volume', 4, 64);
    await call(page, 'probe_resume', 4);
    await sleep(150);
    const quarter = await peakOver(page, 300);
    check(near(quarter, 0.25), `resumed at volume 64: peak ${quarter}, not 0.25`);
    await call(page, 'probe_halt', 4);
    check(await call(page, 'probe_playing', 4) === 0, 'halted');
    await sleep(200);
    check(await peakOver(page, 300) < kSilence, 'silent after the halt');
    await call(page, 'probe_volume', 4, 128);

    // Every effects channel busy: the next play takes the one playing longest.
    for (let i = 25; i < 64; ++i) check(await call(page, 'probe_play', clip, -1, -1) === i, `effects channel ${i}`);
    const plays = await call(page, 'probe_plays', 25);
    check(await call(page, 'probe_play', clip, -1, 0) === 25, 'the oldest effect gives way');
    check(await call(page, 'probe_plays', 25) === plays + 1, 'the play is counted on its channel');
    await call(page, 'probe_effects_volume', 0);
    check(await peakOver(page, 300) < kSilence, 'the effects volume silences the effects channels');
    await call(page, 'probe_effects_volume', 128);
    await call(page, 'probe_free', clip);
    check(await call(page, 'probe_playing', 30) === 0, 'freeing a clip halts its channels');
  }],

  ['a tracker module is rendered and heard, ends when it does not loop, and loops, pauses and stops', async (page) => {
    check(await playTrack(page, mod(), false) === 1, `playTrack(module) failed: ${await failure(page)}`);
    check(await call(page, 'probe_track_playing') === 1, 'playing at once');
    const heard = await peakOver(page, 300);
    check(heard > 0.05, `the module's samples are heard: peak ${heard}`);
    check(await within(1700, async () => await call(page, 'probe_track_playing') === 0),
      'a module that does not loop ends within a second after its 0.63 s');
    await sleep(200);
    check(await peakOver(page, 300) < kSilence, 'silent after the module ended');

    check(await playTrack(page, mod(), true) === 1, 'a looping module');
    await sleep(1500);
    check(await call(page, 'probe_track_playing') === 1, 'still playing past its length');
    check(await levelOver(page, 300) > 0.05, 'heard past its length');
    await call(page, 'probe_track_pause');
    await sleep(200);
    check(await call(page, 'probe_track_playing') === 1, 'a paused track counts as playing');
    check(await peakOver(page, 300) < kSilence, 'a paused track is silent');
    await call(page, 'probe_track_resume');
    check(await peakOver(page, 300) > 0.05, 'heard again after resume');
    await call(page, 'probe_track_stop');
    check(await call(page, 'probe_track_playing') === 0, 'stopped');
    await sleep(200);
    check(await peakOver(page, 300) < kSilence, 'silent after the stop');
  }],

  ['WAV and FLAC tracks are decoded whole and play at the track volume; MIDI and noise are refused with a reason', async (page) => {
    check(await call(page, 'probe_track_volume', 64) === 64, 'trackVolume(64)');
    check(await playTrack(page, wav(400, kHalf), false) === 1, `playTrack(WAV) failed: ${await failure(page)}`);
    const level = await peakOver(page, 200);
    check(near(level, 0.25), `a WAV track at volume 64: peak ${level}, not 0.25`);
    check(await within(1500, async () => await call(page, 'probe_track_playing') === 0), 'the WAV track ends');
    const flac = await page.evaluate(() => Module.ccall('probe_flac_track', 'number', ['number', 'number', 'number'],
      [16384, 4, 1], { async: true }));
    check(flac === 1, `playTrack(FLAC) failed: ${await failure(page)}`);
    await sleep(800);
    check(await call(page, 'probe_track_playing') === 1, 'a looping FLAC track plays past its 0.37 s');
    const flacLevel = await peakOver(page, 300);
    check(near(flacLevel, 0.25), `a FLAC track at volume 64: peak ${flacLevel}, not 0.25`);
    await call(page, 'probe_track_stop');
    await call(page, 'probe_track_volume', 128);

    check(await playTrack(page, midi(), true) === 0, 'a MIDI track is refused');
    check(await failure(page) === 'MIDI music is not played in the browser', `MIDI's reason: ${await failure(page)}`);
    const noise = [...ascii('OggS'), ...new Array(400).fill(7)];
    check(await decode(page, noise) === 0, 'noise is no clip');
    const reason = await failure(page);
    check(reason.length > 0, 'a refused clip has a reason');
  }],

  ['sound played before the page may play any is dropped, and the first key lets the page play', async (page) => {
    await page.evaluate(() => window.morvaneAudio.context.suspend());
    check(await page.evaluate(() => window.morvane.sound.state()) === 'suspended', 'held');
    const clip = await decode(page, wav(300, kHalf));
    check(clip !== 0, 'a clip decodes while the page is held');
    const channel = await call(page, 'probe_play', clip, -1, 0);
    check(channel >= 25, 'the play starts');
    check(await within(1500, async () => await call(page, 'probe_playing', channel) === 0),
      'the held play ends when it would have, not kept for later');
    await page.keyboard.press('KeyA');
    check(await within(2000, async () => await page.evaluate(() => window.morvane.sound.state()) === 'running'),
      'the first key lets the page play');
    check(await peakOver(page, 400) < kSilence, 'nothing held back comes out afterwards');
    check(await call(page, 'probe_play', clip, -1, 0) >= 25, 'a play once the page may play');
    check(await peakOver(page, 200) > 0.4, 'is heard');
    await call(page, 'probe_free', clip);
  }],
];

// --- the game ------------------------------------------------------------------------------------
// A compatibility-mode game (no morvane.lua) that plays a clip of 1.5 s to its end, then a looping module
// for a while, and stops it, telling each step on standard output, which the page logs.
const kGameScript = `
local function wait(frames)
  for _ = 1, frames do screen.waitVblankStart() end
end
local beep = Sound.load("sounds/beep.wav")
local voice = beep:play()
print("sound test: clip playing")
while voice:playing() do screen.waitVblankStart() end
print("sound test: clip ended")
wait(90)
Music.playFile("sounds/tune.mod", true)
print("sound test: music playing")
wait(90)
Music.stop()
print("sound test: music stopped")
wait(90)
print("sound test: done")
while true do screen.waitVblankStart() end
`;

function makeGame() {
  const folder = join(work, 'sound-game');
  mkdirSync(join(folder, 'sounds'), { recursive: true });
  writeFileSync(join(folder, 'index.lua'), kGameScript);
  writeFileSync(join(folder, 'sounds', 'beep.wav'), Buffer.from(wav(1500, kHalf)));
  writeFileSync(join(folder, 'sounds', 'tune.mod'), Buffer.from(mod()));
  execFileSync('python3', ['-c', `
import os, sys, zipfile
folder, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w') as archive:
    for root, dirs, files in os.walk(folder):
        for name in sorted(files):
            path = os.path.join(root, name)
            archive.write(path, os.path.relpath(path, folder))
`, folder, join(work, 'sound-game.zip')]);
}

// What the page heard and said, by the page's clock: every 100 ms (two of the device's blocks at
// least) the loudest sample mixed since the last reading, and each line the game printed.
const kRecorder = `
  window.soundTest = { peaks: [], lines: [] };
  const log = console.log.bind(console);
  console.log = (...parts) => {
    soundTest.lines.push([performance.now(), parts.join(' ')]);
    log(...parts);
  };
  setInterval(() => {
    if (window.morvane && window.morvane.sound) soundTest.peaks.push([performance.now(), window.morvane.sound.peak()]);
  }, 100);
`;

async function playGame(browser, origin) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(kRecorder);
  await page.goto(`${origin}/site/?game=sound-game.zip`);
  await page.waitForFunction(() => window.soundTest.lines.some(([, line]) => line === 'sound test: done') ||
    (window.morvane && window.morvane.status === 'error'), { timeout: 60000, polling: 50 });
  const record = await page.evaluate(() => ({ ...window.soundTest, status: window.morvane.status, error: window.morvane.error }));
  await page.close();
  check(record.status === 'running', `the game ${record.status}: ${record.error}`);
  const when = (text) => {
    const found = record.lines.find(([, line]) => line === `sound test: ${text}`);
    check(found, `the game never said "${text}"`);
    return found[0];
  };
  // The readings wholly between from and to, less the output's latency (a block or two) at each end.
  const kLatency = 250;
  const between = (from, to) => record.peaks.filter(([at]) => at - 100 >= from + kLatency && at <= to - kLatency)
    .map(([, peak]) => peak);
  const clip = between(when('clip playing'), when('clip ended'));
  const gap = between(when('clip ended'), when('music playing'));
  const music = between(when('music playing'), when('music stopped'));
  const after = between(when('music stopped'), when('done'));
  check(when('clip ended') - when('clip playing') > 1300, 'the clip of 1.5 s played for less than 1.3 s');
  for (const [name, readings] of [['the clip', clip], ['the pause', gap], ['the music', music], ['after the stop', after]]) {
    check(readings.length >= 5, `${name}: only ${readings.length} readings`);
  }
  // The page's thread may hand a block over late, or two at once: a sound is heard in every
  // 200 ms, two readings, while it plays; silence has no reading above it at all.
  const pairs = (readings) => readings.slice(1).map((peak, i) => Math.max(peak, readings[i]));
  check(pairs(clip).every((peak) => near(peak, 0.5)), `the clip's level while it plays: ${clip.join(' ')}`);
  check(gap.every((peak) => peak < kSilence), `silence after the clip ended: ${gap.join(' ')}`);
  check(pairs(music).every((peak) => peak > 0.05), `the module heard while it plays: ${music.join(' ')}`);
  check(after.every((peak) => peak < kSilence), `silence after Music.stop: ${after.join(' ')}`);
}

// --- the run -------------------------------------------------------------------------------------
if (!existsSync(`${nodeDir}/node_modules/puppeteer-core/package.json`)) {
  console.error(`sound_test: no puppeteer-core in ${nodeDir}: run scripts/web-test-setup.sh`);
  process.exit(1);
}
if (!existsSync(served['/probe/morvane-web-sound-probe.wasm']) || !existsSync(join(siteDir, 'morvane.wasm'))) {
  console.error(`sound_test: no morvane-web-sound-probe in ${buildDir} or no site in ${siteDir}: run tests/web/sound_test.sh`);
  process.exit(1);
}
makeGame();
const puppeteer = createRequire(`${nodeDir}/`)('puppeteer-core');
const server = await serve();
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--no-sandbox', '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--autoplay-policy=no-user-gesture-required'],
});
let passed = 0, failed = 0;
try {
  const page = await browser.newPage();
  page.on('console', (message) => console.log(`  page: ${message.text()}`));
  const origin = `http://127.0.0.1:${server.address().port}`;
  await page.goto(`${origin}/probe/`);
  await page.waitForFunction('window.probeReady === true', { timeout: 30000 });
  if (await call(page, 'probe_open') !== 1) throw new Error('the device did not open');
  for (const [name, run] of cases) {
    try {
      // Each case starts from silence, whatever the one before left playing.
      for (let channel = 0; channel < 64; ++channel) await call(page, 'probe_halt', channel);
      await call(page, 'probe_track_stop');
      await run(page);
      console.log(`ok: ${name}`);
      ++passed;
    } catch (error) {
      console.log(`FAILED: ${name}: ${error.message}`);
      ++failed;
    }
  }
  await page.close();
  const game = 'the page plays a game\'s WAV clip and tracker module, heard while they play and silent after';
  try {
    await playGame(browser, origin);
    console.log(`ok: ${game}`);
    ++passed;
  } catch (error) {
    console.log(`FAILED: ${game}: ${error.message}`);
    ++failed;
  }
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed === cases.length + 1 ? 0 : 1);
