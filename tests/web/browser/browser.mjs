// Debian's chromium, headless, driven by puppeteer-core from build-web/node (scripts/web-test-setup.sh
// installs both), and what the tests and the benchmark read off the page.
import { createRequire } from 'node:module';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';

export const kChromium = '/usr/bin/chromium';

export function loadPuppeteer(nodeDir) {
  const dir = resolve(nodeDir);
  if (!existsSync(`${dir}/node_modules/puppeteer-core/package.json`)) {
    throw new Error(`no puppeteer-core in ${dir}: run scripts/web-test-setup.sh`);
  }
  return createRequire(`${dir}/`)('puppeteer-core');
}

// Root in continuous integration, so no sandbox; no network but the page's own server here, so none
// of chromium's own connections (they would be refused, many at a time); no throttling of a page
// that no one looks at, which would slow its animation frames.
export async function launchChromium(puppeteer) {
  if (!existsSync(kChromium)) throw new Error(`no ${kChromium}: run scripts/web-test-setup.sh`);
  return puppeteer.launch({
    executablePath: kChromium,
    headless: true,
    protocolTimeout: 120000,
    args: ['--no-sandbox', '--headless=new', '--disable-gpu', '--no-first-run', '--disable-quic',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows', '--autoplay-policy=no-user-gesture-required',
      '--window-size=1280,900'],
  });
}

// window.morvane as the page keeps it, or null before the page has made it.
export async function pageState(page) {
  return page.evaluate(() => (window.morvane ? { ...window.morvane } : null));
}

// Waits until test(window.morvane) holds (test is a function's source, run in the page); throws with
// the last state seen otherwise.
export async function waitForState(page, test, what, timeoutMs = 60000) {
  try {
    await page.waitForFunction(`window.morvane && (${test})(window.morvane)`, { timeout: timeoutMs, polling: 50 });
  } catch (error) {
    const state = await pageState(page).catch(() => null);
    throw new Error(`${what}: not seen within ${timeoutMs / 1000} s; window.morvane is ${JSON.stringify(state)}`);
  }
  return pageState(page);
}

// The canvas's pixels: { width, height, rgba: Uint8Array }.
export async function canvasPicture(page) {
  const { width, height, base64, error } = await page.evaluate(() => {
    const canvas = document.querySelector('canvas');
    if (!canvas) return { error: 'the page has no canvas' };
    const context = canvas.getContext('2d');
    if (!context) return { error: 'the canvas has no 2-D context' };
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let at = 0; at < data.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(at, at + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  if (error) throw new Error(error);
  return { width, height, rgba: new Uint8Array(Buffer.from(base64, 'base64')) };
}
