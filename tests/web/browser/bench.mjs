// The browser page's figures in headless chromium (scripts/web-bench.sh builds, serves and calls this):
// the time from navigation to the first presented picture, the demo's rate on the real clock, and
// the CPU time per presentation against the native headless runner on the same game, input and
// presentations (virtual clock on both).
//   node bench.mjs --url URL --www SERVED_DIR --headless PATH --game DIR --node build-web/node
//                  [--loads N] [--seconds S] [--from N1 --to N2] [--runs N] [--json FILE]
// Prints one line per figure; FILE gets them all as JSON.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchChromium, loadPuppeteer, pageState, waitForState } from './browser.mjs';

const options = { loads: '5', seconds: '5', from: '200', to: '3200', runs: '5' };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const siteUrl = options.url.endsWith('/') ? options.url : `${options.url}/`;
const www = resolve(options.www);
const headless = resolve(options.headless);
const gameFolder = resolve(options.game);
const loads = Number(options.loads), seconds = Number(options.seconds), runs = Number(options.runs);
const from = Number(options.from), to = Number(options.to);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The demo played: start pressed, then the bowl steered both ways, so that a round is on the screen
// for every presentation measured.
const inputLines = ['10 key s', '12 keyup s'];
for (let frame = 40; frame < to + 200; frame += 200) {
  inputLines.push(`${frame} special 102`, `${frame + 80} specialup 102`, `${frame + 100} special 100`, `${frame + 180} specialup 100`);
}
mkdirSync(join(www, 't'), { recursive: true });
const inputPath = join(www, 't', 'bench.input');
writeFileSync(inputPath, inputLines.map((line) => `${line}\n`).join(''));

// Processor time (user + system) of one native run to `frames` presentations, in seconds.
function nativeSeconds(frames) {
  const run = spawnSync('python3', ['-c', `
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(usage.ru_utime + usage.ru_stime)
`, headless, '-C', gameFolder, '--virtual-clock', '--input', inputPath, '--frames', String(frames), '--timeout', '120'],
  { encoding: 'utf8', env: { ...process.env, XDG_DATA_HOME: join(www, 't', 'bench-card'), DISPLAY: '' } });
  if (run.status !== 0) throw new Error(`morvane-headless failed: ${run.stderr}`);
  return Number(run.stdout);
}

// Marks the first animation frame that sees a presented picture, from the document's start, and
// counts the pictures put on the canvas.
function pageProbes() {
  window.__firstPicture = null;
  window.__canvasPuts = 0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    ++window.__canvasPuts;
    return put.apply(this, args);
  };
  const watch = () => {
    if (window.morvane && window.morvane.frames >= 1) {
      window.__firstPicture = performance.now();
      return;
    }
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

async function freshPage(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1200, height: 860 });
  await page.evaluateOnNewDocument(pageProbes);
  return { page, context };
}

const metricsOf = async (client) => {
  const { metrics } = await client.send('Performance.getMetrics');
  return Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
};

const puppeteer = loadPuppeteer(options.node);
const browser = await launchChromium(puppeteer);
const figures = {};
try {
  // 1. Navigation to the first presented picture, each load in a fresh context (empty cache and
  // IndexedDB): the page, its script, the module's compilation, the zip, the game's start.
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const { page, context } = await freshPage(browser);
    await page.goto(`${siteUrl}?game=demo.zip`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.__firstPicture !== null, { timeout: 60000 });
    times.push(await page.evaluate(() => window.__firstPicture));
    await context.close();
  }
  figures.firstPictureMs = median(times);
  figures.firstPictureLoadsMs = times.map((t) => Math.round(t));
  console.log(`navigation to the first presented picture (?game=demo.zip, fresh context, median of ${loads}): ` +
    `${figures.firstPictureMs.toFixed(0)} ms (each: ${figures.firstPictureLoadsMs.join(', ')})`);

  // 2. The demo on the real clock, in a round: presentations, pictures put on the canvas and
  // animation frames per second.
  {
    const { page, context } = await freshPage(browser);
    await page.goto(`${siteUrl}?game=demo.zip`, { waitUntil: 'load' });
    await waitForState(page, `(m) => m.status === 'running' && m.frames >= 10`, 'the demo running');
    await page.keyboard.down('s');
    await new Promise((done) => setTimeout(done, 100));
    await page.keyboard.up('s');
    await new Promise((done) => setTimeout(done, 500));
    const sample = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() =>
      done({ at: performance.now(), frames: window.morvane.frames, puts: window.__canvasPuts }))));
    const rafRate = page.evaluate((ms) => new Promise((done) => {
      let count = 0;
      const start = performance.now();
      const tick = () => (performance.now() - start < ms ? (++count, requestAnimationFrame(tick)) : done(count / (ms / 1000)));
      requestAnimationFrame(tick);
    }), seconds * 1000);
    const first = await sample();
    await new Promise((done) => setTimeout(done, seconds * 1000));
    const last = await sample();
    const elapsed = (last.at - first.at) / 1000;
    figures.presentationsPerSecond = (last.frames - first.frames) / elapsed;
    figures.canvasPicturesPerSecond = (last.puts - first.puts) / elapsed;
    figures.animationFramesPerSecond = await rafRate;
    const state = await pageState(page);
    if (state.status !== 'running') throw new Error(`the demo stopped: ${JSON.stringify(state)}`);
    console.log(`demo on the real clock over ${seconds} s: ${figures.presentationsPerSecond.toFixed(1)} presentations/s ` +
      `(flip and wait step each count), ${figures.canvasPicturesPerSecond.toFixed(1)} pictures/s put on the canvas, ` +
      `${figures.animationFramesPerSecond.toFixed(1)} animation frames/s`);
    await context.close();
  }

  // 3. CPU time per presentation, presentations `from` to `to` of the same recorded game on the
  // virtual clock: the difference of two marks leaves the start-up out on both sides.
  {
    const perFrame = { task: [], script: [], process: [] };
    for (let i = 0; i < runs; ++i) {
      const { page, context } = await freshPage(browser);
      const client = await page.createCDPSession();
      await client.send('Performance.enable', { timeDomain: 'threadTicks' });
      await page.goto(`${siteUrl}?game=demo.zip&input=t/bench.input&frames=${to}&clock=virtual`, { waitUntil: 'load' });
      await waitForState(page, `(m) => m.frames >= ${from}`, `presentation ${from}`, 120000);
      const start = await metricsOf(client);
      const startFrames = (await pageState(page)).frames;
      const state = await waitForState(page, `(m) => m.status !== 'running'`, 'the end', 300000);
      const end = await metricsOf(client);
      if (state.status !== 'ended' || state.frames !== to) throw new Error(`the demo ended as ${JSON.stringify(state)}`);
      const count = to - startFrames;
      perFrame.task.push((end.TaskDuration - start.TaskDuration) / count);
      perFrame.script.push((end.ScriptDuration - start.ScriptDuration) / count);
      if ('ProcessTime' in end) perFrame.process.push((end.ProcessTime - start.ProcessTime) / count);
      await context.close();
    }
    // A native run's start-up (fonts, pictures) costs more than a thousand of its presentations and
    // varies from run to run on a busy machine: the medians of many runs to each mark, subtracted.
    const toMark = [], fromMark = [];
    for (let i = 0; i < 3 * runs; ++i) {
      toMark.push(nativeSeconds(to));
      fromMark.push(nativeSeconds(from));
    }
    const native = [(median(toMark) - median(fromMark)) / (to - from)];
    const us = (s) => (s * 1e6).toFixed(0);
    figures.nativeUsPerFrame = median(native) * 1e6;
    figures.taskUsPerFrame = median(perFrame.task) * 1e6;
    figures.scriptUsPerFrame = median(perFrame.script) * 1e6;
    if (perFrame.process.length) figures.processUsPerFrame = median(perFrame.process) * 1e6;
    console.log(`CPU time per presentation, presentations ${from} to ${to} of the demo played on the virtual clock ` +
      `(median of ${runs} runs):`);
    console.log(`  native morvane-headless (user + system, getrusage; medians of ${3 * runs} runs to each mark): ` +
      `${us(median(native))} us`);
    console.log(`  page, renderer main thread (Performance.getMetrics TaskDuration): ${us(median(perFrame.task))} us, ` +
      `${(median(perFrame.task) / median(native)).toFixed(2)} x native`);
    console.log(`  page, of which script (ScriptDuration): ${us(median(perFrame.script))} us`);
    if (perFrame.process.length) {
      console.log(`  page, renderer process, all threads (ProcessTime): ${us(median(perFrame.process))} us, ` +
        `${(median(perFrame.process) / median(native)).toFixed(2)} x native`);
    }
  }
} finally {
  await browser.close();
}
if (options.json) writeFileSync(options.json, `${JSON.stringify(figures, null, 2)}\n`);
