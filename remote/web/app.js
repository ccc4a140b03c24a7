'use strict';
// A placeholder: the values of /ws as text, reconnecting by itself.
(function () {
  const state = document.getElementById('state');
  const values = document.getElementById('values');
  function show(live) {
    document.getElementById('logger').textContent = live.logger || 'Kalvora';
    state.textContent = live.have_readings && live.device.answering ? live.device.state : 'NO DATA';
    values.replaceChildren();
    for (const item of live.items) {
      const dt = document.createElement('dt');
      dt.textContent = item.label;
      const dd = document.createElement('dd');
      dd.textContent = item.value;
      dd.className = item.ink;
      values.append(dt, dd);
    }
  }
  function connect() {
    const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
    ws.onmessage = (e) => {
      const m = JSON.parse(e.data);
      if (m.type === 'live') show(m);
    };
    ws.onclose = () => {
      state.textContent = 'connection lost, retrying';
      setTimeout(connect, 2000);
    };
  }
  connect();
})();
