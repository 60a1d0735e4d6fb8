// Morvane's player page: picks a game (a dropped or chosen folder or .zip, ?game=NAME.zip, or one
// of the examples), lays its files (or its zip, which the program installs into the card folder as
// the desktop does) out in the program's memory and runs it, one fresh instance of morvane.wasm a
// run. The program (front/web) calls back through the object given to it as
// morvanePage: pictures for the canvas, the run's news, and the waits that give this thread back.
// The page's own state is window.morvane, which tests read:
//   status    'waiting' before a game, 'running', 'ended', 'error'
//   frames    presentations so far
//   exitCode  the run's exit code once it has ended
//   error     the message of the error that stopped it
// Query: game=NAME.zip, and for tests input=URL (scripted input, as morvane-headless --input),
// frames=N (end after N presentations), clock=virtual (the virtual clock, as --virtual-clock; on by
// itself with input, clock=real keeps the real one), reading-step=MS (as --reading-step).
'use strict';

(function () {
  const page = (window.morvane = { status: 'waiting', frames: 0, exitCode: null, error: null });

  const kExamples = [
    { file: 'demo.zip', title: 'Star Catcher', text: 'Catch the falling stars and dodge the rocks.' },
    { file: 'highcard.zip', title: 'High Card', text: 'Higher or lower? A card game from a memory card.' },
    { file: 'fontgarden.zip', title: 'Font Garden', text: 'Three pages of text, drawn the console’s ways.' },
    { file: 'paint.zip', title: 'Morvane Paint', text: 'A small paint program for the mouse.' },
  ];
  // Where the page lays things out in the program's file system.
  const kGamesFolder = '/games';
  const kInputFile = '/morvane/input.txt';
  const kDataFolder = '/data'; // XDG_DATA_HOME: the card folder is /data/morvane/card
  const kCardSyncMilliseconds = 1000;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const context = canvas.getContext('2d', { alpha: false });

  const query = new URLSearchParams(location.search);
  const testOptions = {
    input: query.get('input'),
    frames: query.get('frames'),
    // Recorded input replays as the headless runner replays it: on the virtual clock.
    virtualClock: query.get('clock') === 'virtual' || (query.has('input') && query.get('clock') !== 'real'),
    readingStep: query.get('reading-step'),
  };

  // The current run and the game it plays: { name, title, files: [{ path, data }] } for a folder,
  // { name, title, zip } for a zip archive's bytes.
  let run = null;
  let game = null;
  let compiledWasm = null;
  const fontCache = new Map();

  // --- the page's state --------------------------------------------------------------------------

  function setStatus(status) {
    page.status = status;
    const words = { waiting: '', running: 'playing', ended: 'ended', error: 'stopped by an error' };
    $('game-state').textContent = words[status] || '';
    document.dispatchEvent(new CustomEvent('morvane-status', { detail: status }));
  }

  function showMessage(text) {
    const message = $('message');
    message.textContent = text || '';
    message.hidden = !text;
  }

  function showPlayer(visible) {
    $('player').hidden = !visible;
    $('chooser').hidden = visible;
  }

  // --- the picture's size -----------------------------------------------------------------------

  // The largest whole-number scale that fits the stage (the page's width, and the window's height
  // below the stage's top; the whole screen in fullscreen), or the largest fit below 1.
  function layout() {
    const full = document.fullscreenElement === stage;
    const width = full ? window.innerWidth : stage.clientWidth;
    const top = full ? 0 : Math.max(0, stage.getBoundingClientRect().top + window.scrollY);
    const height = full ? window.innerHeight : Math.max(200, window.innerHeight - top - 80);
    const fit = Math.min(width / canvas.width, height / canvas.height);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    canvas.style.width = Math.floor(canvas.width * scale) + 'px';
    canvas.style.height = Math.floor(canvas.height * scale) + 'px';
    stage.style.height = full ? '' : Math.floor(canvas.height * scale) + 'px';
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }

  // --- the card folder --------------------------------------------------------------------------

  // What the card folder holds, as paths, sizes and times: a change means a write to keep.
  function cardFingerprint(FS) {
    const parts = [];
    const walk = (path) => {
      let names;
      try {
        names = FS.readdir(path);
      } catch (e) {
        return;
      }
      for (const name of names) {
        if (name === '.' || name === '..') continue;
        const child = path + '/' + name;
        const stat = FS.stat(child);
        parts.push(child + ':' + stat.size + ':' + stat.mtime.getTime());
        if (FS.isDir(stat.mode)) walk(child);
      }
    };
    walk(kDataFolder);
    return parts.join('\n');
  }

  // Writes the card folder to IndexedDB when it changed since the last time: at once when the last
  // look was a second ago or more (or when forced), else a second after it; one write at a time.
  function syncCard(current, force) {
    if (!current || !current.module || !current.module.FS) return;
    if (current.syncing) {
      current.syncAgain = true;
      return;
    }
    const wait = current.lastSyncCheck + kCardSyncMilliseconds - performance.now();
    if (!force && wait > 0) {
      if (!current.syncTimer) {
        current.syncTimer = setTimeout(() => {
          current.syncTimer = 0;
          if (!current.stopped) syncCard(current, false);
        }, wait);
      }
      return;
    }
    current.lastSyncCheck = performance.now();
    const fingerprint = cardFingerprint(current.module.FS);
    if (fingerprint === current.syncedFingerprint) return;
    current.syncing = true;
    current.module.FS.syncfs(false, (error) => {
      current.syncing = false;
      if (error) {
        console.warn('morvane: the card folder could not be saved in this browser:', error);
      } else {
        current.syncedFingerprint = fingerprint;
      }
      if (current.syncAgain) {
        current.syncAgain = false;
        syncCard(current, true);
      }
      if (!current.syncing) current.savedWaiters.splice(0).forEach((resolve) => resolve());
    });
  }

  // --- one run ----------------------------------------------------------------------------------

  function wasmModule() {
    if (!compiledWasm) {
      compiledWasm = (async () => {
        const response = await fetch('morvane.wasm');
        if (!response.ok) throw new Error('morvane.wasm: ' + response.status + ' ' + response.statusText);
        // Compiled while it arrives, and cached by the browser for the next visit, where the host
        // names its type; compiled from its bytes where it does not.
        if (WebAssembly.compileStreaming && (response.headers.get('Content-Type') || '').startsWith('application/wasm')) {
          return WebAssembly.compileStreaming(response);
        }
        return WebAssembly.compile(await response.arrayBuffer());
      })();
      compiledWasm.catch(() => { compiledWasm = null; });
    }
    return compiledWasm;
  }

  // A run's waits: a channel's message is the quickest way back to the event loop.
  function makeWaiter(current) {
    const channel = new MessageChannel();
    const queue = [];
    channel.port1.onmessage = () => {
      const resume = queue.shift();
      if (resume) resume();
    };
    return (kind, milliseconds, resume) => {
      // A dropped run is never resumed: its stack stays unwound and the instance is let go.
      if (current.stopped) return;
      const wake = () => {
        if (current.stopped) return;
        syncCard(current, false);
        resume();
      };
      if (kind === 0) {
        requestAnimationFrame(wake);
      } else if (kind === 1) {
        setTimeout(wake, Math.max(0, milliseconds));
      } else {
        queue.push(wake);
        channel.port2.postMessage(0);
      }
    };
  }

  function showWaitingPicture(current) {
    const picture = current.waitingPicture;
    if (!picture) return;
    current.waitingPicture = null;
    const bytes = picture.read();
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length);
    context.putImageData(new ImageData(pixels, picture.width, picture.height), 0, 0);
  }

  function pageCalls(current) {
    return {
      screen(width, height, handheld) {
        if (current.stopped) return;
        current.started = true;
        current.handheld = handheld;
        canvas.width = width;
        canvas.height = height;
        context.fillStyle = '#000';
        context.fillRect(0, 0, width, height);
        canvas.classList.toggle('no-cursor', !handheld);
        layout();
        setStatus('running');
      },
      picture(read, width, height) {
        if (current.stopped) return;
        // The first picture of an animation frame goes on the canvas at once; later ones in the
        // same frame (a run faster than the display, as on the virtual clock) only replace the
        // one waiting, which the next frame, or the run's end, puts there.
        current.waitingPicture = { read, width, height };
        if (current.pictureFrame) return;
        showWaitingPicture(current);
        current.pictureFrame = requestAnimationFrame(() => {
          current.pictureFrame = 0;
          if (!current.stopped) showWaitingPicture(current);
        });
      },
      frames(count) {
        if (!current.stopped) page.frames = count;
      },
      error(message) {
        if (current.stopped) return;
        showWaitingPicture(current);
        current.failed = true;
        page.error = message;
        showMessage(message);
        setStatus('error');
      },
      restarted() {
        clearTimeout(current.restartTimer);
        current.restartTimer = 0;
      },
      ended(code) {
        if (current.stopped) return;
        showWaitingPicture(current);
        current.ended = true;
        releaseInput(current);
        page.exitCode = code;
        if (!current.failed && code !== 0 && !current.started) {
          // The game could not start (its configuration, its zip, a bad option): what the program
          // printed last says why. Once started, a game's own os.exit(code) is an ending.
          page.error = current.lastError || 'the game could not start (exit code ' + code + ')';
          showMessage(page.error);
          setStatus('error');
        } else if (!current.failed) {
          setStatus('ended');
        }
        syncCard(current, true);
      },
      wait: makeWaiter(current),
      animationFrames: () => animationFrames,
      loadFonts(names, folder, done) {
        const FS = current.module.FS;
        Promise.all(names.map(async (name) => {
          try {
            if (!fontCache.has(name)) {
              const response = await fetch('fonts/' + encodeURIComponent(name));
              if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
              fontCache.set(name, new Uint8Array(await response.arrayBuffer()));
            }
            FS.writeFile(folder + '/' + name, fontCache.get(name));
          } catch (e) {
            console.warn('morvane: font ' + name + ' not loaded: ' + e.message);
          }
        })).then(() => { if (!current.stopped) done(); });
      },
    };
  }

  // The game's folder name in the program's file system: one plain path component.
  function folderName(name) {
    const plain = String(name || '').replace(/[\/\\\0]/g, '_').trim();
    return plain === '' || plain === '.' || plain === '..' ? 'game' : plain;
  }

  function writeFiles(FS, root, files) {
    FS.mkdirTree(root);
    for (const file of files) {
      const slash = file.path.lastIndexOf('/');
      if (slash > 0) FS.mkdirTree(root + '/' + file.path.slice(0, slash));
      FS.writeFile(root + '/' + file.path, file.data);
    }
  }

  // Drops the current run; the promise settles once its card folder is in IndexedDB, which the next
  // run reads its own from.
  function stopRun() {
    const current = run;
    if (!current) return Promise.resolve();
    run = null;
    releaseInput(current);
    // Its sound stops with it: the page's audio would go on asking a dropped run for more.
    if (current.module && current.module.morvaneStopSound) current.module.morvaneStopSound();
    current.stopped = true;
    clearTimeout(current.syncTimer);
    clearTimeout(current.restartTimer);
    current.syncTimer = current.restartTimer = 0;
    syncCard(current, true);
    return cardSaved(current);
  }

  function cardSaved(current) {
    return new Promise((resolve) => {
      if (!current.syncing) return resolve();
      current.savedWaiters.push(resolve);
    });
  }

  async function play(chosen) {
    const previous = stopRun();
    game = chosen;
    page.frames = 0;
    page.exitCode = null;
    page.error = null;
    showMessage('');
    setStatus('waiting');
    $('game-state').textContent = 'loading';
    showPlayer(true);
    $('game-title').textContent = chosen.title || chosen.name;
    document.title = (chosen.title || chosen.name) + ' - Morvane';
    const current = { stopped: false, started: false, ended: false, failed: false, handheld: true, held: new Map(),
                      lastError: '', lastSyncCheck: -Infinity, syncedFingerprint: null, syncing: false,
                      syncAgain: false, syncTimer: 0, savedWaiters: [], restartTimer: 0, module: null };
    run = current;
    let input = null;
    let compiled;
    try {
      await previous;
      if (testOptions.input) {
        const response = await fetch(testOptions.input);
        if (!response.ok) throw new Error('input ' + testOptions.input + ': ' + response.status + ' ' + response.statusText);
        input = new Uint8Array(await response.arrayBuffer());
      }
      compiled = await wasmModule();
    } catch (e) {
      if (current.stopped) return;
      page.error = e.message;
      showMessage(e.message);
      setStatus('error');
      return;
    }
    if (current.stopped) return;
    const folder = kGamesFolder + '/' + folderName(chosen.name) + (chosen.zip ? '.zip' : '');
    const args = ['-C', folder];
    if (testOptions.frames !== null) args.push('--frames', testOptions.frames);
    if (testOptions.virtualClock) args.push('--virtual-clock');
    if (testOptions.readingStep !== null) args.push('--reading-step', testOptions.readingStep);
    if (input) args.push('--input', kInputFile);
    const keep = (line) => {
      if (/^error: |^morvane: /.test(line)) current.lastError = line.replace(/^error: /, '');
    };
    const module = {
      arguments: args,
      thisProgram: '/morvane/morvane',
      morvanePage: pageCalls(current),
      // The program itself failed (out of memory, a fault): the run is over, and says why.
      onAbort: (what) => {
        if (current.stopped || current.ended) return;
        current.ended = true;
        page.error = 'the program stopped: ' + what;
        showMessage(page.error);
        setStatus('error');
      },
      print: (line) => { keep(line); console.log(line); },
      printErr: (line) => { keep(line); console.log(line); },
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
        return {};
      },
      preRun: [(M) => {
        M.ENV.XDG_DATA_HOME = kDataFolder;
        if (chosen.zip) {
          M.FS.mkdirTree(kGamesFolder);
          M.FS.writeFile(folder, chosen.zip);
        } else {
          writeFiles(M.FS, folder, chosen.files);
        }
        if (input) {
          M.FS.mkdirTree('/morvane');
          M.FS.writeFile(kInputFile, input);
        }
        // The card folder comes back from IndexedDB before the game starts.
        M.FS.mkdirTree(kDataFolder);
        M.FS.mount(M.FS.filesystems.IDBFS, {}, kDataFolder);
        M.addRunDependency('card folder');
        M.FS.syncfs(true, (error) => {
          if (error) console.warn('morvane: the card folder could not be read from this browser:', error);
          current.syncedFingerprint = cardFingerprint(M.FS);
          M.removeRunDependency('card folder');
        });
      }],
    };
    current.module = module;
    try {
      await createMorvane(module);
    } catch (e) {
      if (current.stopped || current.ended) return;
      page.error = String(e && e.message || e);
      showMessage(page.error);
      setStatus('error');
    }
  }

  // How long a game has to start again in its run before the page starts a new run, as the
  // window restarts the whole program: a game in a long sleep or a long call cannot answer sooner.
  const kRestartGraceMilliseconds = 1000;

  function restart() {
    const current = run;
    if (live(current) && current.handheld) {
      // The game starts again in the same run, as the window's F5 does.
      current.module._morvane_key(5, 1, 1);
      current.module._morvane_key(5, 1, 0);
      if (!current.restartTimer) {
        current.restartTimer = setTimeout(() => {
          current.restartTimer = 0;
          if (run === current && !current.ended) play(game);
        }, kRestartGraceMilliseconds);
      }
      return;
    }
    if (game) play(game);
  }

  // --- keys -------------------------------------------------------------------------------------

  // The codes the window's GLUT gives: characters through its keyboard callback, the rest through
  // its special-key callback.
  const kCharacters = { Enter: 13, Escape: 27, Tab: 9, Backspace: 8, Delete: 127 };
  const kSpecialKeys = {
    F1: 1, F2: 2, F3: 3, F4: 4, F5: 5, F6: 6, F7: 7, F8: 8, F9: 9, F10: 10, F11: 11, F12: 12,
    ArrowLeft: 100, ArrowUp: 101, ArrowRight: 102, ArrowDown: 103, PageUp: 104, PageDown: 105,
    Home: 106, End: 107, Insert: 108, NumLock: 109, Clear: 110,
  };
  const kModifierKeys = {
    ShiftLeft: 112, ShiftRight: 113, ControlLeft: 114, ControlRight: 115, AltLeft: 116, AltRight: 117,
    MetaLeft: 118, MetaRight: 119, OSLeft: 118, OSRight: 119,
  };

  // { code, special } for a DOM key event, or null for a key the window gets nothing for.
  function glutKey(event) {
    const key = event.key;
    if (key in kCharacters) return { code: kCharacters[key], special: false };
    if (key in kSpecialKeys) return { code: kSpecialKeys[key], special: true };
    if (key === 'Shift' || key === 'Control' || key === 'Alt' || key === 'Meta' || key === 'OS') {
      return event.code in kModifierKeys ? { code: kModifierKeys[event.code], special: true } : null;
    }
    if (key.length !== 1) return null;
    let code = key.charCodeAt(0);
    // Latin-1 only, as the window's keyboard callback takes one byte.
    if (code > 255) return null;
    // With Control, the terminal's control characters: Ctrl+C is 3.
    if (event.ctrlKey && ((code >= 64 && code < 128) || code === 32)) code &= 0x1f;
    return { code, special: false };
  }

  function sendKey(current, glut, down) {
    current.module._morvane_key(glut.code, glut.special ? 1 : 0, down ? 1 : 0);
  }

  function acceptsTyping(target) {
    return target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
  }

  function live(current) {
    return current && !current.stopped && !current.ended && current.module && current.module._morvane_key;
  }

  window.addEventListener('keydown', (event) => {
    if (acceptsTyping(event.target)) return;
    const current = run;
    const glut = glutKey(event);
    const alive = live(current);
    // The page's own keys, where the window has them: F5 and F11 in the handheld mode (and once the
    // game has ended), Alt+Enter always; the script still sees Alt+Enter's Enter, as in the window.
    const pageKeys = !alive || current.handheld;
    if (event.key === 'F5' && game && pageKeys && !event.ctrlKey) {
      event.preventDefault();
      if (!event.repeat) restart();
      return;
    }
    if (event.key === 'F11' && pageKeys && page.status !== 'waiting') {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (event.key === 'Enter' && event.altKey && !event.repeat && game) {
      event.preventDefault();
      toggleFullscreen();
    }
    if (!alive || !glut) return;
    // F12 stays the browser's; shortcuts with Control or Meta too, though the game sees them.
    if (event.key !== 'F12' && !event.ctrlKey && !event.metaKey) event.preventDefault();
    if (event.repeat) return;
    current.held.set(event.code || event.key, glut);
    sendKey(current, glut, true);
  });

  window.addEventListener('keyup', (event) => {
    const current = run;
    if (!live(current)) return;
    const glut = glutKey(event);
    const id = event.code || event.key;
    const held = current.held.get(id);
    current.held.delete(id);
    if (!glut && !held) return;
    if (event.key !== 'F12' && !event.ctrlKey && !event.metaKey) event.preventDefault();
    sendKey(current, glut || held, false);
  });

  // Keys held while the page loses the keyboard would stay held for good.
  function releaseInput(current) {
    if (!current) return;
    const keys = [...current.held.values()];
    current.held.clear();
    if (live(current)) {
      for (const glut of keys) sendKey(current, glut, false);
      if (current.padButtons || current.padX || current.padY) current.module._morvane_pads(0, 0, 0);
    }
    current.padButtons = current.padX = current.padY = 0;
  }
  window.addEventListener('blur', () => releaseInput(run));

  // --- the mouse, in the desktop modes ----------------------------------------------------------

  function screenPoint(event) {
    const box = canvas.getBoundingClientRect();
    return {
      x: Math.floor((event.clientX - box.left) * canvas.width / box.width),
      y: Math.floor((event.clientY - box.top) * canvas.height / box.height),
    };
  }

  function mouseRun() {
    return live(run) && !run.handheld ? run : null;
  }

  canvas.addEventListener('mousedown', (event) => {
    canvas.focus();
    const current = mouseRun();
    if (!current || event.button > 2) return;
    event.preventDefault();
    const point = screenPoint(event);
    current.module._morvane_mouse_button(event.button, 1, point.x, point.y);
  });
  canvas.addEventListener('mouseup', (event) => {
    const current = mouseRun();
    if (!current || event.button > 2) return;
    const point = screenPoint(event);
    current.module._morvane_mouse_button(event.button, 0, point.x, point.y);
  });
  canvas.addEventListener('mousemove', (event) => {
    const current = mouseRun();
    if (!current) return;
    const point = screenPoint(event);
    current.module._morvane_mouse_motion(point.x, point.y, event.buttons !== 0 ? 1 : 0);
  });
  // The wheel is GLUT's buttons 3 (away) and 4 (towards), each a press and a release.
  canvas.addEventListener('wheel', (event) => {
    const current = mouseRun();
    if (!current || event.deltaY === 0) return;
    event.preventDefault();
    const point = screenPoint(event);
    const button = event.deltaY < 0 ? 3 : 4;
    current.module._morvane_mouse_button(button, 1, point.x, point.y);
    current.module._morvane_mouse_button(button, 0, point.x, point.y);
  }, { passive: false });
  canvas.addEventListener('mouseenter', () => { const current = mouseRun(); if (current) current.module._morvane_mouse_entry(1); });
  canvas.addEventListener('mouseleave', () => { const current = mouseRun(); if (current) current.module._morvane_mouse_entry(0); });
  canvas.addEventListener('contextmenu', (event) => { if (mouseRun()) event.preventDefault(); });

  // --- gamepads, in the handheld mode -----------------------------------------------------------

  // Once an animation frame: the frame counted, the buttons held on any pad, and the left stick
  // pushed furthest.
  let animationFrames = 0;
  function pollPads() {
    ++animationFrames;
    requestAnimationFrame(pollPads);
    const current = run;
    if (!live(current) || !current.handheld || !navigator.getGamepads) return;
    let buttons = 0;
    let x = 0;
    let y = 0;
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected) continue;
      pad.buttons.forEach((button, index) => {
        if (index < 32 && (button.pressed || button.value > 0.5)) buttons |= 1 << index;
      });
      const padX = pad.axes.length > 1 ? pad.axes[0] : 0;
      const padY = pad.axes.length > 1 ? pad.axes[1] : 0;
      if (padX * padX + padY * padY > x * x + y * y) {
        x = padX;
        y = padY;
      }
    }
    const axis = (value) => Math.max(-32768, Math.min(32767, Math.round(value * 32767)));
    buttons >>>= 0;
    const ax = axis(x);
    const ay = axis(y);
    if (buttons === (current.padButtons || 0) && ax === (current.padX || 0) && ay === (current.padY || 0)) return;
    current.padButtons = buttons;
    current.padX = ax;
    current.padY = ay;
    current.module._morvane_pads(buttons, ax, ay);
  }
  requestAnimationFrame(pollPads);
  window.addEventListener('gamepadconnected', (event) => console.log('morvane: gamepad connected: ' + event.gamepad.id));
  window.addEventListener('gamepaddisconnected', () => console.log('morvane: gamepad disconnected'));

  // --- games from files -------------------------------------------------------------------------

  // A game dropped with its folder around it plays that folder.
  function stripCommonFolder(files) {
    if (files.length === 0) return files;
    const first = files[0].path.split('/')[0];
    if (!files.every((file) => file.path.startsWith(first + '/'))) return files;
    return files.map((file) => ({ path: file.path.slice(first.length + 1), data: file.data }));
  }

  function baseName(name) {
    return String(name).replace(/\.zip$/i, '').split('/').pop() || 'game';
  }

  // The program installs a zip into the card folder as the desktop does, and refuses what it must.
  function playZip(name, bytes, title) {
    play({ name: baseName(name), title, zip: bytes });
  }

  // A failure before any run: the chooser stays, with the reason.
  function showFailure(name, why) {
    stopRun();
    showPlayer(true);
    $('game-title').textContent = name;
    page.error = why;
    showMessage(why);
    setStatus('error');
  }

  async function filesOfEntry(entry, prefix, out) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      out.push({ path: prefix + entry.name, data: new Uint8Array(await file.arrayBuffer()) });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await filesOfEntry(child, prefix + entry.name + '/', out);
    }
  }

  async function playDropped(dataTransfer) {
    const entries = [...dataTransfer.items]
      .filter((item) => item.kind === 'file')
      .map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null))
      .filter((entry) => entry);
    if (entries.length === 1 && entries[0].isDirectory) {
      const files = [];
      await filesOfEntry(entries[0], '', files);
      return play({ name: entries[0].name, files: stripCommonFolder(files) });
    }
    const loose = [...dataTransfer.files];
    if (loose.length === 1 && /\.zip$/i.test(loose[0].name)) {
      return playZip(loose[0].name, new Uint8Array(await loose[0].arrayBuffer()));
    }
    // Several files, or folders among them: played together as one game's folder.
    const files = [];
    for (const entry of entries) await filesOfEntry(entry, '', files);
    if (files.length === 0) return;
    play({ name: 'game', files });
  }

  let dragDepth = 0;
  window.addEventListener('dragenter', (event) => {
    event.preventDefault();
    if (++dragDepth === 1) document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      document.body.classList.remove('dragging');
    }
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    playDropped(event.dataTransfer).catch((e) => showFailure('Dropped files', 'cannot read the dropped files: ' + e.message));
  });

  $('pick-folder').addEventListener('change', async (event) => {
    const chosen = [...event.target.files];
    event.target.value = '';
    if (chosen.length === 0) return;
    const top = (chosen[0].webkitRelativePath || chosen[0].name).split('/')[0];
    const files = [];
    for (const file of chosen) {
      const path = (file.webkitRelativePath || file.name).split('/').slice(1).join('/') || file.name;
      files.push({ path, data: new Uint8Array(await file.arrayBuffer()) });
    }
    play({ name: top, files });
  });

  $('pick-zip').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) playZip(file.name, new Uint8Array(await file.arrayBuffer()));
  });

  async function playLinkedZip(name) {
    const example = kExamples.find((entry) => entry.file === name);
    try {
      const response = await fetch(name);
      if (!response.ok) throw new Error('cannot fetch ' + name + ': ' + response.status + ' ' + response.statusText);
      await playZip(name, new Uint8Array(await response.arrayBuffer()), example && example.title);
    } catch (e) {
      showFailure(baseName(name), e.message);
    }
  }

  // --- the page's buttons -----------------------------------------------------------------------

  $('restart').addEventListener('click', () => { restart(); canvas.focus(); });
  $('fullscreen').addEventListener('click', () => { toggleFullscreen(); canvas.focus(); });
  $('choose').addEventListener('click', () => {
    stopRun();
    game = null;
    page.frames = 0;
    page.exitCode = null;
    page.error = null;
    setStatus('waiting');
    showMessage('');
    showPlayer(false);
    document.title = 'Morvane';
    if (query.has('game')) history.replaceState(null, '', location.pathname);
  });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', () => { layout(); canvas.focus(); });
  // The last writes of a game reach IndexedDB before the page goes.
  window.addEventListener('pagehide', () => syncCard(run, true));
  document.addEventListener('visibilitychange', () => { if (document.hidden) syncCard(run, true); });

  for (const example of kExamples) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = '?game=' + encodeURIComponent(example.file);
    link.innerHTML = '<strong></strong><span></span>';
    link.querySelector('strong').textContent = example.title;
    link.querySelector('span').textContent = example.text;
    link.addEventListener('click', (event) => {
      event.preventDefault();
      history.pushState(null, '', link.href);
      playLinkedZip(example.file);
    });
    item.appendChild(link);
    $('examples').appendChild(item);
  }
  window.addEventListener('popstate', () => location.reload());

  if (typeof createMorvane !== 'function') {
    showFailure('Morvane', 'morvane.js did not load');
  } else if (query.get('game')) {
    playLinkedZip(query.get('game'));
  }
})();
