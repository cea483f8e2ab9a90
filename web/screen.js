// Draws the phone's screen from the server's updates. Each view is one DOM element kept by
// id; an update replaces the records of the views that changed and re-links their children.
// The schema says which class each view's class inherits from and what the records leave out.
import { displayListToSvg, cssColor } from './drawing.js';
import { MapLayer } from './map.js';

export class Screen {
  constructor(root, alertsRoot, send, config, schema) {
    this.root = root;
    this.config = config;
    this.schema = schema;
    this.maps = new Map();
    this.alertsRoot = alertsRoot;
    this.post = send;
    this.pendingScrolls = new Map(); // view id -> timer of a scroll not sent yet
    this.tableOffsets = new Map();   // table id -> the offset the device has for it
    this.records = new Map();
    this.elements = new Map();
    this.windows = [];
    this.alertKey = '';
  }

  // Sends an input event after telling the device where each table is scrolled to, so that it
  // places the rows where the person saw them when they touched one (the page's scroll events
  // come later, or never, when a control is scrolled into view and touched at once).
  send(event) {
    for (const el of this.root.querySelectorAll('.tableview')) {
      const id = Number(el.dataset.id);
      if (Math.abs(el.scrollTop - (this.tableOffsets.get(id) ?? 0)) > 1) this.sendScroll(id, el);
    }
    this.post(event);
  }

  sendScroll(id, el) {
    clearTimeout(this.pendingScrolls.get(id));
    this.pendingScrolls.delete(id);
    this.tableOffsets.set(id, el.scrollTop);
    this.post({ type: 'scroll', id, offset: el.scrollTop });
  }

  apply(update) {
    if (update.app) {
      this.windows = update.app.windows;
      this.showAlerts(update.app.alerts);
      this.root.dataset.orientation = update.app.orientation;
    }
    if (update.views) {
      for (const record of update.views) {
        const previous = this.records.get(record.id);
        this.records.set(record.id, this.schema.complete(record));
        this.render(record, previous);
      }
      for (const record of update.views) this.link(record);
      // Pins sit where their coordinates fall in the map's region.
      for (const record of update.views) {
        if (this.is(record, 'MapView')) record.sub.forEach((id) => this.repin(id));
        if (this.is(record, 'PinAnnotationView')) this.repin(record.id);
      }
      const roots = [...this.windows].sort((a, b) => a.level - b.level)
        .map((w) => this.elements.get(w.id)).filter(Boolean);
      roots.forEach((el) => { if (el.parentNode !== this.root) this.root.appendChild(el); });
    }
    if (update.app) this.dropGoneWindows();
  }

  // A window the app no longer has leaves the screen with its views.
  dropGoneWindows() {
    const live = new Set(this.windows.map((w) => w.id));
    for (const el of [...this.root.children]) {
      const id = Number(el.dataset.id);
      if (!el.dataset.id || live.has(id)) continue;
      el.remove();
      for (const view of [el, ...el.querySelectorAll('[data-id]')]) {
        this.elements.delete(Number(view.dataset.id));
        this.records.delete(Number(view.dataset.id));
      }
    }
  }

  // Whether the record's view is a `kind`: of that class or a subclass of it.
  is(record, kind) {
    return this.schema.is(record.class, kind);
  }

  element(record) {
    let el = this.elements.get(record.id);
    if (el && el.dataset.class === record.class) return el;
    const is = (kind) => this.is(record, kind);
    const isSwitch = is('Switch');
    const kind = is('Button') ? 'button' : isSwitch || is('Slider') ? 'input' : 'div';
    const fresh = document.createElement(kind);
    fresh.dataset.id = record.id;
    fresh.dataset.class = record.class;
    fresh.classList.add('view');
    if (kind === 'input') {
      fresh.type = isSwitch ? 'checkbox' : 'range';
      fresh.classList.add(isSwitch ? 'switch' : 'slider');
      if (isSwitch) {
        fresh.setAttribute('role', 'switch');
        fresh.addEventListener('change', () => this.send({ type: 'switch', id: record.id, on: fresh.checked }));
      } else {
        fresh.step = 'any';
        fresh.addEventListener('input', () =>
          this.send({ type: 'slider', id: record.id, value: Number(fresh.value), released: false }));
        fresh.addEventListener('change', () =>
          this.send({ type: 'slider', id: record.id, value: Number(fresh.value), released: true }));
      }
    } else if (kind === 'button') {
      fresh.classList.add('button');
      fresh.type = 'button';
      fresh.addEventListener('click', () => this.send({ type: 'tap', id: record.id }));
    } else if (is('TableViewCell')) {
      fresh.classList.add('cell');
      fresh.addEventListener('click', (e) => {
        if (e.target.closest('input,button') === null) this.send({ type: 'tap', id: record.id });
      });
    } else if (is('TextView') || is('TableView')) {
      fresh.classList.add(is('TextView') ? 'textview' : 'tableview');
      fresh.addEventListener('scroll', () => {
        if (fresh.dataset.programmatic === '1') { fresh.dataset.programmatic = '0'; return; }
        clearTimeout(this.pendingScrolls.get(record.id));
        this.pendingScrolls.set(record.id, setTimeout(() => this.sendScroll(record.id, fresh), 120));
      });
    }
    if (el) el.replaceWith(fresh);
    this.elements.set(record.id, fresh);
    return fresh;
  }

  // Draws a view: the drawing functions of its class and its superclasses, the superclass's
  // first, then its layer tree and its drawing.
  render(r, previous) {
    const el = this.element(r);
    const content = this.content(el);
    for (const name of [...this.schema.chain(r.class)].reverse()) draw[name]?.call(this, el, r, content, previous);
    if (r.layer && r.layer.sublayers) {
      const layers = document.createElement('div');
      layers.className = 'layers';
      for (const l of r.layer.sublayers) layers.appendChild(layerElement(l));
      content.prepend(layers);
    }
    if (r.draw) {
      const [, , w, h] = r.frame;
      content.innerHTML = displayListToSvg(r.draw, w, h, this.schema.drawing);
    }
  }

  content(el) {
    // Content sits in the first child; subviews follow it.
    let c = el.firstElementChild;
    if (!c || !c.classList.contains('content')) {
      c = document.createElement(el.tagName === 'BUTTON' ? 'span' : 'div');
      c.className = 'content';
      el.prepend(c);
    }
    return c;
  }

  // The map library's view of a map record, made once per map element; it redraws the pins
  // whenever the map moves.
  mapLayer(el, r) {
    let layer = this.maps.get(r.id);
    if (!layer || layer.element !== el) {
      layer?.remove();
      layer = new MapLayer(el, this.config, () => {
        const record = this.records.get(r.id);
        if (record) record.sub.forEach((id) => this.movePin(id, layer));
      });
      this.maps.set(r.id, layer);
    }
    return layer;
  }

  placePin(el, r, content) {
    const mapId = Number(el.parentNode?.dataset.id);
    const map = this.records.get(mapId);
    const layer = this.maps.get(mapId);
    el.className = 'view clips-none';
    el.style.width = '0'; el.style.height = '0';
    content.innerHTML = '';
    const pin = document.createElement('button');
    pin.className = 'pin';
    pin.style.setProperty('--pin', { red: '#d33', green: '#2b2', purple: '#a3c' }[r.pinColor]);
    pin.setAttribute('aria-label', r.title ? `Pin ${r.title}` : 'Pin');
    pin.addEventListener('click', () => {
      const mapRecord = this.records.get(Number(el.parentNode?.dataset.id));
      if (mapRecord) this.send({ type: 'pin', id: mapRecord.id, index: mapRecord.sub.indexOf(r.id) });
    });
    content.appendChild(pin);
    // A dropping pin falls onto its place the first time it shows.
    if (r.animatesDrop && !el.dataset.dropped) {
      el.dataset.dropped = '1';
      pin.classList.add('drop');
    }
    if (r.selected && r.canShowCallout) {
      const callout = document.createElement('div');
      callout.className = 'callout';
      if (r.calloutImage) callout.innerHTML = `<img alt="" src="/bundle/${encodeURIComponent(r.calloutImage)}">`;
      const text = document.createElement('div');
      text.innerHTML = '<b></b><br><span></span>';
      text.querySelector('b').textContent = r.title;
      text.querySelector('span').textContent = r.subtitle;
      callout.appendChild(text);
      content.appendChild(callout);
    }
    if (map && r.coordinate) {
      const [px, py] = layer?.ready ? layer.point(r.coordinate) : project(map, r.coordinate);
      el.style.left = `${px}px`; el.style.top = `${py}px`;
    }
  }

  movePin(id, layer) {
    const r = this.records.get(id);
    const el = this.elements.get(id);
    if (!r || !el || !this.is(r, 'PinAnnotationView') || !r.coordinate) return;
    const [px, py] = layer.point(r.coordinate);
    el.style.left = `${px}px`; el.style.top = `${py}px`;
  }

  repin(id) {
    const r = this.records.get(id);
    const el = this.elements.get(id);
    if (r && el && this.is(r, 'PinAnnotationView')) this.placePin(el, r, this.content(el));
  }

  link(record) {
    const el = this.elements.get(record.id);
    if (!el || !record.sub) return;
    const wanted = record.sub.map((id) => this.elements.get(id)).filter(Boolean);
    const current = [...el.children].filter((c) => c.dataset.id);
    for (const child of current) {
      if (!wanted.includes(child)) this.remove(child);
    }
    let anchor = el.firstElementChild?.classList.contains('content') ? el.firstElementChild : null;
    for (const child of wanted) {
      const next = anchor ? anchor.nextSibling : el.firstChild;
      if (child !== next) el.insertBefore(child, next);
      anchor = child;
    }
  }

  remove(el) {
    const transition = el.dataset.transition;
    if (transition) {
      // A modal screen leaves with its transition.
      el.style.animation = `${transition}-out 0.5s ease-in-out forwards`;
      setTimeout(() => { if (!this.isLinked(el)) el.remove(); }, 500);
    } else {
      el.remove();
    }
  }

  isLinked(el) {
    const parent = el.parentNode?.dataset?.id;
    const record = parent && this.records.get(Number(parent));
    return record && record.sub.includes(Number(el.dataset.id));
  }

  showAlerts(alerts) {
    const key = JSON.stringify(alerts);
    if (key === this.alertKey) return;
    this.alertKey = key;
    this.alertsRoot.innerHTML = '';
    this.alertsRoot.classList.toggle('shown', alerts.length > 0);
    const alert = alerts[alerts.length - 1];
    if (!alert) return;
    const box = document.createElement('div');
    box.className = 'alert';
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    const title = document.createElement('h2');
    title.textContent = alert.title;
    title.id = `alert-title-${alert.id}`;
    const message = document.createElement('p');
    message.textContent = alert.message;
    box.setAttribute('aria-labelledby', title.id);
    const buttons = document.createElement('div');
    buttons.className = alert.buttons.length > 2 ? 'buttons many' : 'buttons';
    alert.buttons.forEach((text, index) => {
      const b = document.createElement('button');
      b.textContent = text;
      if (index === alert.cancelButtonIndex) b.classList.add('cancel');
      b.addEventListener('click', () => this.send({ type: 'alert', button: index }));
      buttons.appendChild(b);
    });
    box.append(title, message, buttons);
    this.alertsRoot.appendChild(box);
    buttons.firstElementChild?.focus();
  }
}

const bundleImage = (name) => `url("/bundle/${encodeURIComponent(name)}")`;

// How each view class is drawn, by class name: one function for the properties the class
// declares itself, called with the screen as `this`. A view is drawn by the functions of its
// class and of every superclass, the superclass's first; a class without one adds nothing.
const draw = {
  View(el, r, content, previous) {
    const [x, y, w, h] = r.frame;
    const s = el.style;
    s.left = `${x}px`; s.top = `${y}px`; s.width = `${w}px`; s.height = `${h}px`;
    s.transition = r.animationDuration ? `opacity ${r.animationDuration}s ease-in-out` : 'none';
    s.opacity = r.alpha;
    s.display = r.hidden ? 'none' : '';
    s.borderRadius = r.cornerRadius ? `${r.cornerRadius}px` : '';
    s.backgroundColor = cssColor(r.backgroundColor);
    s.backgroundImage = r.backgroundPattern ? bundleImage(r.backgroundPattern) : '';
    if (r.layer && r.layer.colors) s.backgroundImage = gradient(r.layer);
    // Touches pass through what takes none and what cannot be seen, as on the device.
    s.pointerEvents = !r.userInteraction || r.alpha <= 0.01 ? 'none' : '';
    if (r.accessibilityLabel) el.setAttribute('aria-label', r.accessibilityLabel); else el.removeAttribute('aria-label');
    if (r.accessibilityHint) el.setAttribute('aria-description', r.accessibilityHint); else el.removeAttribute('aria-description');
    if (r.outlet) el.dataset.outlet = r.outlet;
    if (r.tag) el.dataset.tag = r.tag;
    if (r.transition && !previous) s.animation = `${r.transition}-in 0.5s ease-in-out`;
    el.dataset.transition = r.transition;
  },
  Label(el, r, content) {
    el.classList.add('label');
    content.innerHTML = '';
    const span = document.createElement('span');
    span.textContent = r.text;
    span.style.textAlign = r.textAlignment;
    content.appendChild(span);
    el.style.color = cssColor(r.textColor);
    el.style.fontSize = `${r.fontSize}px`;
    const [dx, dy] = r.shadowOffset;
    el.style.textShadow = r.shadowColor ? `${dx}px ${dy}px 0 ${cssColor(r.shadowColor)}` : '';
  },
  Control(el, r) {
    el.disabled = !r.enabled;
  },
  Button(el, r, content) {
    el.setAttribute('aria-pressed', r.selected ? 'true' : 'false');
    el.style.color = cssColor(r.titleColor);
    if (r.backgroundImage) {
      el.style.backgroundImage = bundleImage(r.backgroundImage);
      el.style.backgroundSize = '100% 100%';
    }
    content.innerHTML = '';
    if (r.image) {
      const img = document.createElement('img');
      img.src = `/bundle/${encodeURIComponent(r.image)}`;
      img.alt = '';
      content.appendChild(img);
    }
    if (r.title) content.appendChild(document.createTextNode(r.title));
  },
  Switch(el, r) {
    el.checked = r.on;
  },
  Slider(el, r) {
    el.min = r.minimumValue; el.max = r.maximumValue; el.value = r.value;
  },
  TextView(el, r, content) {
    content.textContent = r.text;
    el.style.color = cssColor(r.textColor);
    el.style.fontSize = `${r.fontSize}px`;
    el.style.lineHeight = `${r.lineHeight}px`;
    if (Math.abs(el.scrollTop - r.contentOffset) > 1) {
      el.dataset.programmatic = '1';
      el.scrollTo({ top: r.contentOffset, behavior: r.lastScrollAnimated ? 'smooth' : 'instant' });
    }
  },
  TableView(el, r) {
    this.tableOffsets.set(r.id, r.contentOffset);
    if (Math.abs(el.scrollTop - r.contentOffset) > 1) { el.dataset.programmatic = '1'; el.scrollTop = r.contentOffset; }
  },
  ImageView(el, r) {
    el.classList.add('imageview');
    if (r.image) el.style.backgroundImage = bundleImage(r.image);
    if (r.imageData) el.style.backgroundImage = `url("data:image/png;base64,${r.imageData}")`;
    el.setAttribute('role', 'img');
  },
  ActivityIndicator(el, r) {
    el.classList.toggle('spinner', r.animating);
  },
  MapView(el, r, content) {
    el.classList.add('map');
    el.classList.remove('standard', 'satellite', 'hybrid');
    el.classList.add(r.mapType);
    if (this.mapLayer(el, r).show(r)) return;
    content.innerHTML = '<div class="map-grid"></div>';
    if (r.shownUserLocation) {
      const dot = document.createElement('div');
      dot.className = 'userdot';
      const [px, py] = project(r, r.shownUserLocation);
      dot.style.left = `${px}px`; dot.style.top = `${py}px`;
      content.appendChild(dot);
    }
  },
  PinAnnotationView(el, r, content) {
    this.placePin(el, r, content);
  },
};

function gradient(layer) {
  const n = layer.colors.length;
  const stops = layer.colors.map((c, i) => {
    const at = layer.locations ? layer.locations[i] : (n > 1 ? i / (n - 1) : 0);
    return `${cssColor(c)} ${at * 100}%`;
  });
  return `linear-gradient(to bottom, ${stops.join(', ')})`;
}

function layerElement(layer) {
  const el = document.createElement('div');
  el.className = 'layer';
  const [x, y, w, h] = layer.frame;
  Object.assign(el.style, {
    left: `${x}px`, top: `${y}px`, width: `${w}px`, height: `${h}px`,
    backgroundColor: cssColor(layer.backgroundColor), borderRadius: layer.cornerRadius ? `${layer.cornerRadius}px` : '',
    display: layer.hidden ? 'none' : '',
  });
  if (layer.colors) el.style.backgroundImage = gradient(layer);
  for (const sub of layer.sublayers || []) el.appendChild(layerElement(sub));
  return el;
}

// Map coordinates to points inside the map view from its region (centre and span).
function project(map, [lat, lon]) {
  const [clat, clon, dlat, dlon] = map.region;
  const [, , w, h] = map.frame;
  return [(lon - clon) / (dlon || 1) * w + w / 2, (clat - lat) / (dlat || 1) * h + h / 2];
}
