// The page's side of the sound device (front/web/web_sound.cpp): one audio context for the page's
// life, shared by every run, whose script processor asks the running program for each block of
// mixed sound. A page without threads cannot mix elsewhere: the processor's callback runs on the
// page's thread between two of the script's yields. The browser holds a page's sound until a key,
// click or touch on the page; the context is resumed on the first one.
// window.morvane.sound tells what plays, for the player's page and the browser tests:
//   state() the context's state ('running' once sound can be heard), level() the loudest sample of
//   the last 2048 that reached the speakers (0 to 1, through an analyser), peak() the loudest
//   sample the program mixed since the last peak() (0 to 1).
mergeInto(LibraryManager.library, {
  $MorvaneSound__deps: ['free'],
  $MorvaneSound: {
    // The context and what follows the processor in it, kept on the page: one for every run.
    page: function() {
      if (window.morvaneAudio) return window.morvaneAudio;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return null;
      var context;
      try {
        context = new Context({sampleRate: MorvaneSound.rate, latencyHint: 'interactive'});
      } catch (e) {
        // A browser that cannot give the rate asked for plays at its own.
        context = new Context();
      }
      var analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      analyser.connect(context.destination);
      var audio = {context: context, analyser: analyser, owner: null, peak: 0};
      var wake = function() {
        if (context.state !== 'running') context.resume();
      };
      ['keydown', 'mousedown', 'pointerdown', 'touchstart', 'touchend'].forEach(function(name) {
        window.addEventListener(name, wake, true);
      });
      window.morvane = window.morvane || {};
      window.morvane.sound = {
        state: function() { return context.state; },
        level: function() {
          var samples = new Float32Array(analyser.fftSize);
          analyser.getFloatTimeDomainData(samples);
          var loudest = 0;
          for (var i = 0; i < samples.length; ++i) loudest = Math.max(loudest, Math.abs(samples[i]));
          return loudest;
        },
        peak: function() {
          var loudest = audio.peak;
          audio.peak = 0;
          return loudest;
        },
      };
      window.morvaneAudio = audio;
      return audio;
    },
    rate: 44100,
    // This run's connection: its processor, its buffer in the program's memory, its timer.
    run: null,
    failure: '',
    decoded: null,
    stop: function() {
      var run = MorvaneSound.run;
      if (!run) return;
      MorvaneSound.run = null;
      run.processor.onaudioprocess = null;
      run.processor.disconnect();
      clearInterval(run.timer);
      _free(run.buffer);
      if (window.morvaneAudio && window.morvaneAudio.owner === run) window.morvaneAudio.owner = null;
    },
  },

  morvane_sound_start__deps: ['$MorvaneSound', 'malloc', 'free', 'morvane_sound_mix', 'morvane_sound_skip_held'],
  morvane_sound_start: function(rate, blockFrames) {
    MorvaneSound.rate = rate;
    var audio = MorvaneSound.page();
    if (!audio) return 0;
    // A run the page dropped without closing its sound gives the speakers up to this one.
    if (audio.owner) audio.owner.stop();
    var context = audio.context;
    // 2048 frames, 46 ms: room for a script's frame between two callbacks.
    var frames = 2048;
    var processor = context.createScriptProcessor(frames, 0, 2);
    var run = {processor: processor, buffer: _malloc(frames * 4), timer: 0, stop: MorvaneSound.stop};
    processor.onaudioprocess = function(event) {
      var left = event.outputBuffer.getChannelData(0);
      var right = event.outputBuffer.getChannelData(1);
      var count = left.length;
      if (count > frames) count = frames;
      _morvane_sound_mix(run.buffer, count);
      var at = run.buffer >> 1;
      var loudest = audio.peak;
      for (var i = 0; i < count; ++i) {
        var l = HEAP16[at + 2 * i], r = HEAP16[at + 2 * i + 1];
        left[i] = l / 32768;
        right[i] = r / 32768;
        loudest = Math.max(loudest, Math.abs(l) / 32768, Math.abs(r) / 32768);
      }
      audio.peak = loudest;
    };
    processor.connect(audio.analyser);
    // While the context is held, the program lets its sound run out at the real clock's pace.
    run.timer = setInterval(function() {
      if (context.state !== 'running') _morvane_sound_skip_held();
    }, 100);
    MorvaneSound.run = run;
    audio.owner = run;
    // For the page, which drops a run without waiting for it to close its sound.
    Module['morvaneStopSound'] = MorvaneSound.stop;
    Module['morvaneSoundDecode'] = function(bytes, size) {
      // The decoder takes the bytes it is given: a copy, so the program's memory stays its own.
      var copy = HEAPU8.slice(bytes, bytes + size);
      return new Promise(function(resolve) {
        var failed = function(error) {
          MorvaneSound.failure = String((error && error.message) || error || 'the browser cannot decode it');
          resolve(-1);
        };
        try {
          context.decodeAudioData(copy.buffer, function(decoded) {
            MorvaneSound.decoded = decoded;
            resolve(decoded.length);
          }, failed);
        } catch (e) {
          failed(e);
        }
      });
    };
    return context.sampleRate;
  },

  morvane_sound_stop__deps: ['$MorvaneSound'],
  morvane_sound_stop: function() {
    MorvaneSound.stop();
  },

  morvane_sound_running__deps: ['$MorvaneSound'],
  morvane_sound_running: function() {
    return window.morvaneAudio && window.morvaneAudio.context.state === 'running' ? 1 : 0;
  },

  morvane_sound_take__deps: ['$MorvaneSound'],
  morvane_sound_take: function(out, frames) {
    var decoded = MorvaneSound.decoded;
    MorvaneSound.decoded = null;
    if (!out || !decoded) return;
    var left = decoded.getChannelData(0);
    var right = decoded.numberOfChannels > 1 ? decoded.getChannelData(1) : left;
    var at = out >> 1;
    var toSample = function(value) {
      var sample = Math.round(value * 32768);
      return sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
    };
    for (var i = 0; i < frames; ++i) {
      HEAP16[at + 2 * i] = toSample(left[i]);
      HEAP16[at + 2 * i + 1] = toSample(right[i]);
    }
  },

  morvane_sound_failure__deps: ['$MorvaneSound'],
  morvane_sound_failure: function(text, capacity) {
    stringToUTF8(MorvaneSound.failure, text, capacity);
  },
});
