// The browser page in headless chromium, against the native headless runner: every example from its
// zip with recorded input, a dropped folder, a ?game= link, a save that outlives a reload, the error
// screen, the keyboard and a gamepad. tests/web/browser_test.sh builds and serves the site and runs
// this; run by hand:
//   node cases.mjs --url http://127.0.0.1:PORT/ --www SERVED_DIR --headless build/morvane-headless
//                  --work DIR --node build-web/node [--only REGEX]
// SERVED_DIR is the folder the server serves at URL (a copy of build-web/site); the cases add their
// own games and input files under its t/. Prints one line per case and "N passed, N failed".
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { canvasPicture, launchChromium, loadPuppeteer, pageState, waitForState } from './browser.mjs';
import { readPng, writePng } from './png.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const sourceRoot = resolve(here, '../../..');

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const name of ['url', 'www', 'headless', 'work', 'node']) {
  if (!options[name]) {
    console.error(`cases.mjs: --${name} missing`);
    process.exit(64);
  }
}
const siteUrl = options.url.endsWith('/') ? options.url : `${options.url}/`;
const www = resolve(options.www);
const headless = resolve(options.headless);
const work = resolve(options.work);
const only = options.only ? new RegExp(options.only) : null;

// --- the native runner ---------------------------------------------------------------------------

// An input file in the headless runner's format from lines, written where the server serves it too.
function inputFile(name, lines) {
  mkdirSync(join(www, 't'), { recursive: true });
  const path = join(www, 't', `${name}.input`);
  writeFileSync(path, lines.map((line) => `${line}\n`).join(''));
  return { path, url: `t/${name}.input` };
}

// Runs the headless runner on a game folder with the virtual clock, as the page's test hooks do.
// card: the XDG_DATA_HOME whose morvane/card is the memory card (kept between runs that share it).
function runNative(folder, { input, frames, card, shot }) {
  const args = ['-C', folder, '--virtual-clock', '--timeout', '60', '--shot', shot];
  if (input) args.push('--input', input);
  if (frames) args.push('--frames', String(frames));
  mkdirSync(card, { recursive: true });
  mkdirSync(dirname(shot), { recursive: true });
  rmSync(shot, { force: true });
  const run = spawnSync(headless, args, {
    env: { ...process.env, XDG_DATA_HOME: card, HOME: card, DISPLAY: '' },
    encoding: 'utf8',
    timeout: 90000,
  });
  return { code: run.status, stdout: run.stdout || '', stderr: run.stderr || '', picture: existsSync(shot) ? readPng(shot) : null };
}

// The native picture, which must have been written.
function nativePicture(folder, settings) {
  const run = runNative(folder, settings);
  if (!run.picture) {
    throw new Error(`morvane-headless wrote no picture (exit ${run.code}): ${(run.stdout + run.stderr).slice(0, 400)}`);
  }
  if (run.code !== 0) throw new Error(`morvane-headless exited ${run.code}: ${(run.stdout + run.stderr).slice(0, 400)}`);
  return run.picture;
}

// --- games ---------------------------------------------------------------------------------------

function zipFolder(folder, zipPath, { topFolder } = {}) {
  mkdirSync(dirname(zipPath), { recursive: true });
  rmSync(zipPath, { force: true });
  execFileSync('python3', ['-c', `
import os, sys, zipfile
folder, out, top = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as archive:
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            archive.write(path, os.path.join(top, os.path.relpath(path, folder)))
`, folder, zipPath, topFolder || '']);
}

function unzip(zipPath, into) {
  rmSync(into, { recursive: true, force: true });
  mkdirSync(into, { recursive: true });
  execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zipPath, into]);
  // A zip that holds one folder and nothing else is that folder's game.
  const entries = readdirSync(into);
  if (entries.length === 1 && statSync(join(into, entries[0])).isDirectory()) return join(into, entries[0]);
  return into;
}

// A test game from tests/web/games, copied into the work folder (its folder name kept) and zipped
// into the served t/ folder.
function testGame(name, options = {}) {
  const folder = join(work, 'games', name);
  rmSync(folder, { recursive: true, force: true });
  cpSync(join(sourceRoot, 'tests/web/games', name), folder, { recursive: true });
  const zipName = options.topFolder ? `${name}-in-folder` : name;
  zipFolder(folder, join(www, 't', `${zipName}.zip`), options);
  return { folder, zipUrl: `t/${zipName}.zip` };
}

// --- pictures ------------------------------------------------------------------------------------

// Saved under the work folder for a person to compare; the case's message names them.
function savePictures(caseName, pictures) {
  const dir = join(work, 'failures');
  mkdirSync(dir, { recursive: true });
  const names = [];
  for (const [label, picture] of Object.entries(pictures)) {
    if (!picture) continue;
    const path = join(dir, `${caseName.replace(/[^A-Za-z0-9_-]+/g, '_')}-${label}.png`);
    writePng(path, picture);
    names.push(path);
  }
  return names.join(', ');
}

// Null when equal; else what differs: the size, the alpha, or the count of pixels and the first few.
function pictureDifference(browser, native) {
  if (browser.width !== native.width || browser.height !== native.height) {
    return `the canvas is ${browser.width}x${browser.height}, the runner's picture ${native.width}x${native.height}`;
  }
  let differing = 0, transparent = 0;
  const first = [];
  for (let i = 0; i < browser.width * browser.height; ++i) {
    const at = i * 4;
    if (browser.rgba[at + 3] !== 255) ++transparent;
    if (browser.rgba[at] !== native.rgba[at] || browser.rgba[at + 1] !== native.rgba[at + 1] ||
        browser.rgba[at + 2] !== native.rgba[at + 2]) {
      if (++differing <= 5) {
        const rgb = (p) => `${p[at]},${p[at + 1]},${p[at + 2]}`;
        first.push(`(${i % browser.width},${Math.floor(i / browser.width)}) canvas ${rgb(browser.rgba)} runner ${rgb(native.rgba)}`);
      }
    }
  }
  if (differing === 0 && transparent === 0) return null;
  const parts = [];
  if (differing) parts.push(`${differing} of ${browser.width * browser.height} pixels differ, first: ${first.join('; ')}`);
  if (transparent) parts.push(`${transparent} canvas pixels are not opaque`);
  return parts.join('; ');
}

function expectSamePicture(caseName, what, browser, native) {
  const difference = pictureDifference(browser, native);
  if (difference) {
    const saved = savePictures(`${caseName}-${what}`, { browser, native });
    throw new Error(`${what}: ${difference} (saved ${saved})`);
  }
}

function samePixels(a, b) {
  return a.width === b.width && a.height === b.height && Buffer.from(a.rgba).equals(Buffer.from(b.rgba));
}

// --- the page ------------------------------------------------------------------------------------

// A page in a browser context of its own (its own IndexedDB), with the page's messages kept for a
// failure's report.
async function openPage(browser, { context, beforeLoad } = {}) {
  const ownContext = context || (await browser.createBrowserContext());
  const page = await ownContext.newPage();
  await page.setViewport({ width: 1200, height: 860 });
  const log = [];
  page.on('console', (message) => log.push(`console.${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => log.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => log.push(`request failed: ${request.url()} ${request.failure()?.errorText}`));
  if (beforeLoad) await beforeLoad(page);
  return { page, log, context: ownContext, close: () => (context ? page.close() : ownContext.close()) };
}

// Runs body(page) on a page of its own (openPage's settings, optional) and closes it however body
// ends; a failure carries the page's messages for the report.
async function withPage(browser, settings, body) {
  if (typeof settings === 'function') [settings, body] = [{}, settings];
  const { page, log, close } = await openPage(browser, settings);
  try {
    await body(page);
  } catch (error) {
    error.log = log;
    throw error;
  } finally {
    await close();
  }
}

async function visit(page, query) {
  const response = await page.goto(`${siteUrl}${query}`, { waitUntil: 'load', timeout: 60000 });
  if (!response || !response.ok()) throw new Error(`${siteUrl}${query}: HTTP ${response && response.status()}`);
}

// Waits until the running game has presented `count` more pictures than now.
async function morePresentations(page, count) {
  const { frames } = await pageState(page);
  await waitForState(page, `(m) => m.status === 'running' && m.frames >= ${frames + count}`,
    `${count} presentations after the ${frames}th`, 20000);
}

// --- the cases -----------------------------------------------------------------------------------

// Each example played from its zip with input that changes the picture, after N presentations.
// Every folder of examples/ with a script must have a row here and a zip in the site.
const exampleInputs = {
  demo: { frames: 100, input: ['10 key s', '12 keyup s', '40 special 102', '80 specialup 102'],
    what: 'start pressed on the title, then the bowl moved right in the round' },
  paint: { frames: 30, input: ['2 key r', '4 key 3', '6 motion 200 400', '8 mousedown 0 200 400',
    '10 mouseup 0 200 400', '12 motion 330 300', '14 mousedown 0 330 300', '16 mouseup 0 330 300'],
    what: 'a red rectangle drawn with the mouse, in the 640 x 480 mode' },
  highcard: { frames: 60, input: ['10 key c', '14 keyup c', '20 key c', '24 keyup c', '30 special 103', '34 specialup 103'],
    what: 'the easy deck picked and the first guess made' },
  fontgarden: { frames: 40, input: ['20 special 102', '24 specialup 102'], what: 'turned to the second page' },
};

function exampleNames() {
  return readdirSync(join(sourceRoot, 'examples'))
    .filter((name) => statSync(join(sourceRoot, 'examples', name)).isDirectory())
    .filter((name) => readdirSync(join(sourceRoot, 'examples', name)).some((file) => file.endsWith('.lua')))
    .sort();
}

const cases = [];

for (const name of exampleNames()) {
  cases.push({
    name: `example ${name} from ${name}.zip with recorded input`,
    async run(browser, caseName) {
      const recording = exampleInputs[name];
      if (!recording) throw new Error(`no recorded input for examples/${name}: add a row to exampleInputs`);
      const zipPath = join(www, `${name}.zip`);
      if (!existsSync(zipPath)) throw new Error(`the site has no ${name}.zip`);
      const folder = unzip(zipPath, join(work, 'examples', name));
      const input = inputFile(`example-${name}`, recording.input);
      const none = inputFile(`example-${name}-none`, []);
      const native = nativePicture(folder, { input: input.path, frames: recording.frames,
        card: join(work, 'cards', `${name}-input`), shot: join(work, 'shots', `${name}.png`) });
      // The input must show: else the page could ignore it and still match.
      const still = nativePicture(folder, { input: none.path, frames: recording.frames,
        card: join(work, 'cards', `${name}-none`), shot: join(work, 'shots', `${name}-none.png`) });
      if (samePixels(native, still)) throw new Error(`the input (${recording.what}) does not change the runner's picture`);

      await withPage(browser, async (page) => {
        await visit(page, `?game=${name}.zip&input=${input.url}&frames=${recording.frames}&clock=virtual`);
        const state = await waitForState(page, `(m) => m.status !== 'waiting' && m.status !== 'running'`,
          `the end after ${recording.frames} presentations`);
        if (state.status !== 'ended' || state.frames !== recording.frames) {
          throw new Error(`the page ended as ${JSON.stringify(state)}, not ended after ${recording.frames} presentations`);
        }
        expectSamePicture(caseName, 'canvas', await canvasPicture(page), native);
      });
    },
  });
}

cases.push({
  name: 'a folder dropped on the drop zone plays',
  async run(browser, caseName) {
    const game = testGame('buttons');
    const idle = nativePicture(game.folder, { frames: 3, card: join(work, 'cards', 'drop'), shot: join(work, 'shots', 'drop.png') });
    await withPage(browser, async (page) => {
      await visit(page, '');
      await waitForState(page, `(m) => m.status === 'waiting'`, 'the page waiting for a game');
      const zone = await dropZone(page);
      const box = await zone.boundingBox();
      if (!box) throw new Error('the drop zone is not shown');
      const x = box.x + box.width / 2, y = box.y + box.height / 2;
      // A drop as the browser delivers one from the desktop: the folder's path, which the page sees
      // as a directory entry (webkitGetAsEntry) and reads.
      const client = await page.createCDPSession();
      const data = { items: [], files: [game.folder], dragOperationsMask: 1 };
      for (const type of ['dragEnter', 'dragOver', 'drop']) {
        await client.send('Input.dispatchDragEvent', { type, x, y, data });
      }
      await waitForState(page, `(m) => m.status === 'running' && m.frames >= 3`, 'the dropped game running');
      expectSamePicture(caseName, 'canvas', await canvasPicture(page), idle);
    });
  },
});

// The element that takes drops: the page marks it, or names it so.
async function dropZone(page) {
  for (const selector of ['[data-drop-zone]', '#drop-zone', '#dropzone', '#drop', '.drop-zone', '.dropzone']) {
    const element = await page.$(selector);
    if (element) return element;
  }
  throw new Error('no drop zone found on the page');
}

cases.push({
  name: 'a ?game= link to a zip holding one folder plays, on the real clock',
  async run(browser, caseName) {
    const game = testGame('buttons', { topFolder: 'BUTTONS' });
    const idle = nativePicture(game.folder, { frames: 3, card: join(work, 'cards', 'link'), shot: join(work, 'shots', 'link.png') });
    await withPage(browser, async (page) => {
      await visit(page, `?game=${game.zipUrl}`);
      await waitForState(page, `(m) => m.status === 'running' && m.frames >= 3`, 'the linked game running');
      await morePresentations(page, 30);
      expectSamePicture(caseName, 'canvas', await canvasPicture(page), idle);
    });
  },
});

cases.push({
  name: 'a file the game saves on the card survives a reload',
  async run(browser, caseName) {
    const game = testGame('counter');
    const card = join(work, 'cards', 'counter');
    rmSync(card, { recursive: true, force: true });
    const frames = 4;
    const first = nativePicture(game.folder, { frames, card, shot: join(work, 'shots', 'counter-1.png') });
    const second = nativePicture(game.folder, { frames, card, shot: join(work, 'shots', 'counter-2.png') });
    if (samePixels(first, second)) throw new Error("the runner's second start shows the same count as its first");
    await withPage(browser, async (page) => {
      const query = `?game=${game.zipUrl}&frames=${frames}&clock=virtual`;
      await visit(page, query);
      await waitForState(page, `(m) => m.status === 'ended'`, 'the first start ending');
      expectSamePicture(caseName, 'first start', await canvasPicture(page), first);
      // As a player would: the page has had a moment to write the card away before it goes.
      await new Promise((done) => setTimeout(done, 2000));
      await page.reload({ waitUntil: 'load' });
      await waitForState(page, `(m) => m.status === 'ended'`, 'the second start ending');
      expectSamePicture(caseName, 'after the reload', await canvasPicture(page), second);
    });
  },
});

// The error screen's own colours (host/error_screen.cpp): panel, panel edge, message, traceback, the
// way out.
const errorScreenColours = ['20,20,32', '80,80,96', '255,255,255', '176,176,176', '255,255,64'];

cases.push({
  name: 'a script error shows the error screen',
  async run(browser, caseName) {
    const game = testGame('broken');
    const native = runNative(game.folder, { frames: 100, card: join(work, 'cards', 'broken'), shot: join(work, 'shots', 'broken.png') });
    const message = (native.stdout.match(/^error: (.*)$/m) || [])[1];
    if (native.code !== 2 || !message || !native.picture) {
      throw new Error(`the runner did not fail as expected: exit ${native.code}, ${native.stdout.slice(0, 300)}`);
    }
    const lastFrame = native.picture;
    await withPage(browser, async (page) => {
      await visit(page, `?game=${game.zipUrl}&clock=virtual`);
      const state = await waitForState(page, `(m) => m.status === 'error'`, 'the error');
      if (typeof state.error !== 'string' || !state.error.includes(message)) {
        throw new Error(`window.morvane.error is ${JSON.stringify(state.error)}, not the runner's "${message}"`);
      }
      // Wait until the page's own text says it too.
      await page.waitForFunction((text) => document.body.innerText.includes(text), { timeout: 10000 }, message)
        .catch(() => { throw new Error(`the page's text does not show "${message}"`); });
      const canvas = await canvasPicture(page);
      if (canvas.width !== lastFrame.width || canvas.height !== lastFrame.height) {
        throw new Error(`the canvas is ${canvas.width}x${canvas.height}, the game's ${lastFrame.width}x${lastFrame.height}`);
      }
      // The game's last frame, dimmed to half, with the message on panels over it: every pixel is
      // either the dimmed frame or one of the screen's own colours, and both kinds are there.
      let dimmed = 0, screenColours = 0, other = 0, firstOther = '';
      for (let i = 0; i < canvas.width * canvas.height; ++i) {
        const at = i * 4;
        const pixel = `${canvas.rgba[at]},${canvas.rgba[at + 1]},${canvas.rgba[at + 2]}`;
        const half = `${lastFrame.rgba[at] >> 1},${lastFrame.rgba[at + 1] >> 1},${lastFrame.rgba[at + 2] >> 1}`;
        if (pixel === half) ++dimmed;
        else if (errorScreenColours.includes(pixel)) ++screenColours;
        else if (++other === 1) firstOther = `(${i % canvas.width},${Math.floor(i / canvas.width)}) ${pixel}, the frame dimmed ${half}`;
      }
      const total = canvas.width * canvas.height;
      if (other || dimmed < total / 4 || screenColours < 1000) {
        const saved = savePictures(caseName, { canvas, lastFrame });
        throw new Error(`not the error screen over the game's last frame: ${dimmed} pixels of the dimmed frame, ` +
          `${screenColours} of the error screen's colours, ${other} others${other ? `, first ${firstOther}` : ''} (saved ${saved})`);
      }
    });
  },
});

// The buttons game's pictures while buttons are held, from the runner: held given as input lines.
function buttonsPictures(game, label, held) {
  const none = inputFile(`${label}-none`, []);
  const pressed = inputFile(`${label}-held`, held);
  const idle = nativePicture(game.folder, { input: none.path, frames: 3, card: join(work, 'cards', label), shot: join(work, 'shots', `${label}-idle.png`) });
  const holding = nativePicture(game.folder, { input: pressed.path, frames: 3, card: join(work, 'cards', label), shot: join(work, 'shots', `${label}-held.png`) });
  if (samePixels(idle, holding)) throw new Error(`holding ${held.join(', ')} does not change the runner's picture`);
  return { idle, holding };
}

cases.push({
  name: 'keys pressed on the keyboard hold console buttons',
  async run(browser, caseName) {
    const game = testGame('buttons');
    const { idle, holding } = buttonsPictures(game, 'keys', ['0 key c', '0 special 102']);
    await withPage(browser, async (page) => {
      await visit(page, `?game=${game.zipUrl}`);
      await waitForState(page, `(m) => m.status === 'running' && m.frames >= 3`, 'the game running');
      expectSamePicture(caseName, 'before the keys', await canvasPicture(page), idle);
      await page.keyboard.down('c');
      await page.keyboard.down('ArrowRight');
      await morePresentations(page, 4);
      expectSamePicture(caseName, 'holding c and right', await canvasPicture(page), holding);
      await page.keyboard.up('c');
      await page.keyboard.up('ArrowRight');
      await morePresentations(page, 4);
      expectSamePicture(caseName, 'after letting go', await canvasPicture(page), idle);
    });
  },
});

// A standard-mapping gamepad the test controls: the DevTools protocol has none to offer, so the
// page's navigator.getGamepads is replaced before its scripts run, and connecting it raises the
// event a real pad does.
function fakeGamepad() {
  const pad = {
    id: 'Morvane test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: 0,
    axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  };
  let plugged = false;
  navigator.getGamepads = () => [plugged ? pad : null, null, null, null];
  window.__testPad = {
    plug() {
      plugged = true;
      const event = new Event('gamepadconnected');
      Object.defineProperty(event, 'gamepad', { value: pad });
      window.dispatchEvent(event);
    },
    hold(indices) {
      pad.buttons.forEach((button, index) => {
        button.pressed = button.touched = indices.includes(index);
        button.value = button.pressed ? 1 : 0;
      });
      pad.timestamp = performance.now();
    },
  };
}

cases.push({
  name: 'gamepad buttons hold console buttons',
  async run(browser, caseName) {
    const game = testGame('buttons');
    // The standard mapping's bottom face button is cross, 9 start, 15 the d-pad's right.
    const { idle, holding } = buttonsPictures(game, 'pad', ['0 key c', '0 key s', '0 special 102']);
    await withPage(browser, { beforeLoad: (p) => p.evaluateOnNewDocument(fakeGamepad) }, async (page) => {
      await visit(page, `?game=${game.zipUrl}`);
      await waitForState(page, `(m) => m.status === 'running' && m.frames >= 3`, 'the game running');
      await page.evaluate(() => window.__testPad.plug());
      await morePresentations(page, 4);
      expectSamePicture(caseName, 'with the pad plugged in', await canvasPicture(page), idle);
      await page.evaluate(() => window.__testPad.hold([0, 9, 15]));
      await morePresentations(page, 4);
      expectSamePicture(caseName, 'holding A, start and right', await canvasPicture(page), holding);
      await page.evaluate(() => window.__testPad.hold([]));
      await morePresentations(page, 4);
      expectSamePicture(caseName, 'after letting go', await canvasPicture(page), idle);
    });
  },
});

// --- the run -------------------------------------------------------------------------------------

const puppeteer = loadPuppeteer(options.node);
rmSync(join(work, 'failures'), { recursive: true, force: true });
let passed = 0, failed = 0;
let browser = await launchChromium(puppeteer);
for (const testCase of cases) {
  if (only && !only.test(testCase.name)) continue;
  const started = Date.now();
  try {
    if (!browser.connected) browser = await launchChromium(puppeteer);
    await testCase.run(browser, testCase.name);
    ++passed;
    console.log(`ok   ${testCase.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (error) {
    ++failed;
    console.log(`FAIL ${testCase.name}: ${error.message}`);
    for (const line of (error.log || []).slice(-15)) console.log(`     ${line}`);
  }
}
await browser.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
