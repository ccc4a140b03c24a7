'use strict';
// The live view: the snapshots of /ws, the last hour of records for the
// chart, and the user's three values. Colours and texts come formatted from
// the snapshot, as the SPL window shows them; the page only places them.
(function () {
  const kDefaultPicks = ['continuous_leq', 'lmax', 'lcpeak'];
  const kSilentAfterMs = 3000;   // as the meter's silence watch
  const kRetryMs = 2000;
  const kHourMs = 3600 * 1000;
  const kStore = 'kalvora.live.picks';

  const body = document.body;
  const banner = document.getElementById('banner');
  const tiles = Array.from(document.querySelectorAll('#tiles .tile'));
  const $ = (id) => document.getElementById(id);

  let picks = loadPicks();
  let last = null;          // the newest snapshot
  let lastSequence = -1;
  let sequenceSeenAt = 0;   // local time the sequence last moved
  let socket = null;
  let open = false;
  let clockOffset = 0;      // server time minus local time
  let rows = [];            // [Date, Leq, Lmax, LCpeak, level]: records and live levels
  let lastPointAt = 0;
  let chart = null;
  let polling = false;

  function loadPicks() {
    try {
      const p = JSON.parse(localStorage.getItem(kStore));
      if (Array.isArray(p) && p.length === 3 && p.every((k) => typeof k === 'string')) return p;
    } catch (e) { /* none stored */ }
    return kDefaultPicks.slice();
  }
  function savePicks() {
    try { localStorage.setItem(kStore, JSON.stringify(picks)); } catch (e) { /* private mode */ }
  }

  function setInk(el, ink) {
    el.classList.remove('level', 'level_warning', 'leq', 'leq_warning', 'caution', 'grey');
    el.classList.add(ink || 'grey');
  }

  // The choices follow the snapshot's items (their labels carry the weighting).
  function fillPicks(items) {
    tiles.forEach((tile, i) => {
      const select = tile.querySelector('.pick');
      const want = items.map((it) => it.key + '\u0000' + it.label).join('\u0001');
      if (select.dataset.items !== want) {
        select.replaceChildren(...items.map((it) => new Option(it.label.replace(/:$/, ''), it.key)));
        select.dataset.items = want;
      }
      select.value = picks[i];
    });
  }

  function showTiles(live) {
    const items = live.items || [];
    if (items.length) fillPicks(items);
    tiles.forEach((tile, i) => {
      const out = tile.querySelector('.value');
      const item = items.find((it) => it.key === picks[i]);
      tile.dataset.key = picks[i];
      out.textContent = item && live.have_readings ? item.value : '---.-';
      setInk(out, item && live.have_readings ? item.ink : 'grey');
    });
  }

  function showWhatsLeft(live) {
    const w = live.whats_left;
    const item = (live.items || []).find((it) => it.key === 'whats_left');
    const value = $('wl-value');
    value.textContent = item ? item.value : '---.-';
    setInk(value, item ? item.ink : 'grey');
    if (!w) return;
    $('wl-detail').textContent = w.running
      ? 'target ' + w.target_leq.toFixed(1) + ' dB · ' + w.remaining + ' of ' + w.total + ' left'
      : 'not running · target ' + w.target_leq.toFixed(1) + ' dB over ' + w.total;
  }

  function showMayPlay(live) {
    const c = live.compliance;
    const item = (live.items || []).find((it) => it.key === 'may_play');
    const value = $('mp-value');
    const list = $('mp-metrics');
    value.textContent = item ? item.value : '---.-';
    setInk(value, item ? item.ink : 'grey');
    if (!c) {
      $('mp-detail').textContent = 'No regulation profile';
      list.replaceChildren();
      return;
    }
    const left = (live.items || []).find((it) => it.key === 'window_left');
    $('mp-detail').textContent = c.profile + (c.class ? ' · ' + c.class : '') +
      (left && left.ink !== 'grey' ? ' · window left ' + left.value : '');
    list.replaceChildren(...c.metrics.map((m) => {
      const li = document.createElement('li');
      const name = document.createElement('span');
      name.textContent = m.metric + ' ≤ ' + m.limit.toFixed(1);
      const v = document.createElement('span');
      if (m.valid && m.may_play !== null) {
        const h = m.headroom;
        v.textContent = 'may play ' + m.may_play.toFixed(1) + ' dB, headroom ' + (h >= 0 ? '+' : '') + h.toFixed(1) + ' dB';
      } else {
        v.textContent = m.measurable ? 'no window yet' : 'not measurable';
        v.className = 'grey';
      }
      li.append(name, v);
      return li;
    }));
  }

  function showRecording(live) {
    const r = live.recording;
    const top = $('recording');
    top.textContent = r.on ? '● REC ' + r.file : 'Not recording';
    top.className = r.on ? 'rec-on' : 'rec-off';
    $('rec-elapsed').textContent = r.on ? duration(r.elapsed_s) : '—';
    $('rec-detail').textContent = r.on
      ? r.file + ' · ' + r.records + ' records'
      : (r.records_total ? r.records_total + ' records this run' : 'no log running');
  }

  function duration(s) {
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), sec = s % 60;
    const two = (n) => String(n).padStart(2, '0');
    return (h ? h + 'h' + two(m) + 'm' : m + 'm') + two(sec) + 's';
  }

  function show(live) {
    last = live;
    clockOffset = live.time_ms - Date.now();
    if (live.sequence !== lastSequence) {
      lastSequence = live.sequence;
      sequenceSeenAt = Date.now();
    }
    $('logger').textContent = live.logger || 'Kalvora';
    document.title = (live.logger || 'Kalvora') + ' · live view';
    const where = [live.device.name, live.device.location].filter(Boolean).join(', ');
    $('device').textContent = (where ? where + ' · ' : '') + live.device.state;
    showTiles(live);
    showWhatsLeft(live);
    showMayPlay(live);
    showRecording(live);
    body.dataset.sequence = String(live.sequence);
    body.dataset.readingMs = String(live.reading_time_ms);
    body.dataset.shownMs = String(Date.now() + clockOffset);
    judge();
  }

  // "NO DATA" when readings stop, as on the meter; the banner also says a lost connection.
  function judge() {
    let state;
    if (!open) {
      state = last ? 'lost' : 'connecting';
    } else if (!last || !last.have_readings || !last.device.answering ||
               Date.now() - sequenceSeenAt > kSilentAfterMs) {
      state = 'stale';
    } else {
      state = 'live';
    }
    body.dataset.state = state;
    banner.hidden = state === 'live';
    banner.textContent = state === 'lost' ? 'connection lost, retrying'
                       : state === 'connecting' ? 'Connecting…' : 'NO DATA';
    if (state === 'stale') poll();
  }

  // While no snapshot comes, ask for one now and then: the device's state says how long it is silent.
  function poll() {
    if (polling) return;
    polling = true;
    fetch('/api/live', { cache: 'no-store', credentials: 'same-origin' })
      .then((r) => (r.ok ? r.json() : null))
      .then((live) => { if (live && open) show(live); })
      .catch(() => {})
      .finally(() => { setTimeout(() => { polling = false; }, 1000); });
  }

  // ---- the chart ----
  // (The "May Play" value above takes the SPL window's ink from the snapshot; the
  // metric lines are plain, as the window has no colour for them.)
  function recordRow(r) {
    return [new Date(r.time), r.leq, r.lmax, r.lcpeak, null];
  }
  function addRow(row) {
    rows.push(row);
    // Records and live levels come in time order, nearly: keep the x values sorted.
    for (let i = rows.length - 1; i > 0 && rows[i][0] < rows[i - 1][0]; --i) {
      const t = rows[i]; rows[i] = rows[i - 1]; rows[i - 1] = t;
    }
  }
  // The live level once a second between records, so the chart moves while it is watched.
  function addLevel(live) {
    if (!live.have_readings || !live.levels || live.reading_time_ms - lastPointAt < 1000) return;
    lastPointAt = live.reading_time_ms;
    addRow([new Date(live.reading_time_ms), null, null, null, live.levels.level]);
  }
  function trimRows() {
    const from = Date.now() + clockOffset - kHourMs;
    let i = 0;
    while (i < rows.length && rows[i][0].getTime() < from) ++i;
    if (i) rows = rows.slice(i);
  }
  function drawChart() {
    if (typeof Dygraph === 'undefined') return;
    const now = Date.now() + clockOffset;
    const data = rows.length ? rows : [[new Date(now), null, null, null, null]];
    const span = [now - kHourMs, now];
    if (!chart) {
      // The built-in legend writes inline styles, which the page's policy refuses; the page has its own key.
      Dygraph.PLUGINS = Dygraph.PLUGINS.filter((p) => p !== Dygraph.Plugins.Legend);
      chart = new Dygraph($('chart'), data, {
        labels: ['Time', 'Leq', 'Lmax', 'LCpeak', 'Level'],
        colors: ['#ffff80', '#ff8c50', '#7fb2ff', '#8fd18f'],
        valueRange: rows.length ? null : [40, 120],
        dateWindow: span,
        connectSeparatedPoints: true,  // records and live levels share the rows
        strokeWidth: 1.6,
        gridLineColor: '#2a303c',
        axisLineColor: '#4a5262',
        axisLabelFontSize: 13,
        ylabel: 'dB',
        axes: { y: { axisLabelWidth: 36 } },
        interactionModel: {},
      });
    } else {
      chart.updateOptions({ file: data, dateWindow: span, valueRange: rows.length ? null : [40, 120] });
    }
  }
  function loadHistory() {
    fetch('/api/history?minutes=60', { cache: 'no-store', credentials: 'same-origin' })
      .then((r) => (r.ok ? r.json() : null))
      .then((h) => {
        if (!h) return;
        const live = rows.filter((r) => r[4] !== null);
        rows = h.records.map(recordRow);
        live.forEach(addRow);
        drawChart();
      })
      .catch(() => {});
  }

  // ---- the connection ----
  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    socket = new WebSocket(scheme + location.host + '/ws');
    socket.onopen = () => {
      open = true;
      sequenceSeenAt = Date.now();
      loadHistory();
      judge();
    };
    socket.onmessage = (e) => {
      let m;
      try { m = JSON.parse(e.data); } catch (err) { return; }
      if (m.type === 'live') {
        show(m);
        addLevel(m);
      } else if (m.type === 'record' && m.record) {
        addRow(recordRow(m.record));
        trimRows();
        drawChart();
      }
    };
    socket.onclose = () => {
      open = false;
      judge();
      setTimeout(connect, kRetryMs);
    };
    socket.onerror = () => { /* onclose follows */ };
  }

  tiles.forEach((tile, i) => {
    tile.querySelector('.pick').addEventListener('change', (e) => {
      picks[i] = e.target.value;
      savePicks();
      if (last) showTiles(last);
    });
  });
  setInterval(judge, 500);
  setInterval(() => { trimRows(); drawChart(); }, 2000);
  window.addEventListener('load', drawChart);
  connect();
})();
