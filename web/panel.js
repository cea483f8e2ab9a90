// The device-simulator panel: each control sends one simulator event; the panel follows the
// device state the server reports.
const h = (tag, attrs = {}, ...children) => {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k.startsWith('on')) el.addEventListener(k.slice(2), v); else el.setAttribute(k, v);
  }
  el.append(...children);
  return el;
};

export class Panel {
  constructor(root, send) {
    this.send = send;
    this.inputs = {};
    const range = (name, min, max, step, event) => {
      const input = h('input', { type: 'range', min, max, step, name, id: `sim-${name}`,
        oninput: () => event(Number(input.value)) });
      this.inputs[name] = input;
      return input;
    };
    const field = (legend, ...children) => h('fieldset', {}, h('legend', {}, legend), ...children);
    const row = (text, control) => h('label', {}, text, control);

    const source = h('select', { id: 'sim-source', name: 'source', onchange: () => {
      const event = { type: 'sensor', source: source.value };
      if (source.value === 'replay') event.path = this.inputs.replayPath.value;
      send(event);
    } }, ...['simulated', 'replay', 'iio', 'none'].map((v) => h('option', { value: v }, v)));
    this.inputs.source = source;
    this.inputs.replayPath = h('input', { type: 'text', id: 'sim-replay', placeholder: 'trace.csv path' });
    const orient = () => send({ type: 'orientation', yaw: Number(this.inputs.yaw.value),
      pitch: Number(this.inputs.pitch.value), roll: Number(this.inputs.roll.value) });
    const magnet = () => send({ type: 'magnet', distance: Number(this.inputs.magnetDistance.value),
      strength: Number(this.inputs.magnetStrength.value) });

    const lat = h('input', { type: 'number', step: 'any', id: 'sim-lat', min: -90, max: 90 });
    const lon = h('input', { type: 'number', step: 'any', id: 'sim-lon', min: -180, max: 180 });
    this.inputs.lat = lat; this.inputs.lon = lon;
    const deny = h('input', { type: 'checkbox', id: 'sim-deny',
      onchange: () => send({ type: 'deny', on: deny.checked }) });
    this.inputs.deny = deny;
    const network = h('select', { id: 'sim-network', onchange: () => send({ type: 'network', mode: network.value }) },
      ...[['auto', 'Host network'], ['wifi', 'Wi-Fi'], ['cellular', 'Cellular'], ['offline', 'Offline']]
        .map(([v, t]) => h('option', { value: v }, t)));
    this.inputs.network = network;
    const rotation = h('select', { id: 'sim-rotation',
      onchange: () => send({ type: 'rotate', orientation: Number(rotation.value) }) },
      ...[[1, 'Portrait'], [2, 'Upside down'], [3, 'Landscape right'], [4, 'Landscape left']]
        .map(([v, t]) => h('option', { value: v }, t)));
    this.inputs.rotation = rotation;
    const mail = h('input', { type: 'checkbox', id: 'sim-mail', onchange: () => send({ type: 'mail', on: mail.checked }) });
    this.inputs.mail = mail;
    const storeSheet = h('input', { type: 'checkbox', id: 'sim-store-sheet',
      onchange: () => send({ type: 'storeSheet', on: storeSheet.checked }) });
    this.inputs.storeSheet = storeSheet;
    this.sourceInfo = h('div', { class: 'readout' });

    root.append(
      h('h2', {}, 'Device simulator'),
      field('Sensor', row('Source', source), row('Trace', this.inputs.replayPath), this.sourceInfo,
        row('Yaw °', range('yaw', -180, 180, 1, orient)),
        row('Pitch °', range('pitch', -90, 90, 1, orient)),
        row('Roll °', range('roll', -180, 180, 1, orient)),
        row('Magnet cm', range('magnetDistance', 0, 30, 0.5, magnet)),
        row('Magnet µT', range('magnetStrength', 0, 2000, 10, magnet))),
      field('Location', row('Latitude', lat), row('Longitude', lon),
        h('button', { type: 'button', id: 'sim-set-position',
          onclick: () => send({ type: 'position', lat: Number(lat.value), lon: Number(lon.value) }) }, 'Set position'),
        row('Deny location', deny),
        h('button', { type: 'button', id: 'sim-heading-failure', onclick: () => send({ type: 'heading' }) }, 'Heading failure')),
      field('Device',
        h('button', { type: 'button', id: 'sim-shake', onclick: () => send({ type: 'shake' }) }, 'Shake'),
        h('button', { type: 'button', id: 'sim-home', onclick: () => send({ type: 'home' }) }, 'Home button'),
        row('Network', network), row('Rotation', rotation), row('Mail account', mail),
        row('Store sheet available', storeSheet)),
    );
  }

  update(device) {
    const active = document.activeElement;
    const set = (name, value, prop = 'value') => {
      const input = this.inputs[name];
      if (input && input !== active && value !== undefined) input[prop] = value;
    };
    set('source', device.source);
    set('replayPath', device.replayPath);
    for (const name of ['yaw', 'pitch', 'roll', 'magnetDistance', 'magnetStrength']) set(name, device[name]);
    for (const name of ['yaw', 'pitch', 'roll', 'magnetDistance', 'magnetStrength'])
      if (this.inputs[name]) this.inputs[name].disabled = device.source !== 'simulated';
    set('lat', device.lat);
    set('lon', device.lon);
    set('deny', device.denied, 'checked');
    set('network', device.network);
    set('rotation', device.orientation);
    set('mail', device.mail, 'checked');
    set('storeSheet', device.storeSheet, 'checked');
    this.sourceInfo.textContent = `${device.description || 'no magnetometer'} at ${device.rate} Hz` +
      (device.background ? ' — app in background' : '');
  }
}
