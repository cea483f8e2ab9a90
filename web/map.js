// The platform's map view drawn with Leaflet (node_modules, served under /vendor/leaflet/).
// Standard maps use the device's tile template (--map-tiles, OpenStreetMap by default);
// satellite maps use Esri World Imagery, and hybrid maps add Esri's boundaries and places on
// top. Under the tiles lies a latitude and longitude grid on a plain background, which is all
// that shows when the tiles cannot be fetched. Region changes fly when the app animates them.
const kOpenStreetMap = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
const kImagery = 'https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}';
const kPlaces = 'https://server.arcgisonline.com/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}';
const kGridSteps = [30, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001];

let leaflet = null;
const loading = import('/vendor/leaflet/leaflet-src.esm.js').then((module) => { leaflet = module; }, () => {});

export class MapLayer {
  // `moved` is called whenever the map's view moves, so that the pins can follow.
  constructor(element, config, moved) {
    this.element = element;
    this.moved = moved;
    this.ready = false;
    this.record = null;
    Promise.all([loading, config]).then(([, settings]) => {
      if (leaflet && this.element.isConnected) this.start(settings.mapTiles || '');
    });
  }

  // Shows the map record; false until Leaflet has taken the element over.
  show(record) {
    this.record = record;
    if (this.ready) this.apply();
    return this.ready;
  }

  // The point inside the map view where a coordinate falls.
  point([lat, lon]) {
    const p = this.map.latLngToContainerPoint([lat, lon]);
    return [p.x, p.y];
  }

  remove() {
    this.map?.remove();
    this.ready = false;
  }

  start(tiles) {
    const L = leaflet;
    const content = this.element.querySelector(':scope > .content');
    content.innerHTML = '';
    const host = document.createElement('div');
    host.className = 'leaflet-host';
    content.appendChild(host);
    this.tiles = tiles;
    this.map = L.map(host, { zoomControl: false, zoomSnap: 0, inertia: false, fadeAnimation: false });
    this.map.attributionControl.setPrefix(false);
    this.map.createPane('grid').style.zIndex = 150; // under the tiles (200)
    this.gridRenderer = L.svg({ pane: 'grid' });
    this.grid = L.layerGroup().addTo(this.map);
    this.map.on('move zoom viewreset resize', () => this.moved());
    this.map.on('moveend zoomend', () => { this.drawGrid(); this.moved(); });
    this.ready = true;
    this.apply();
  }

  apply() {
    const L = leaflet;
    const r = this.record;
    if (!r) return;
    this.map.invalidateSize(false);
    if (r.mapType !== this.type) {
      this.type = r.mapType;
      this.setTiles(r.mapType);
    }
    const key = r.region.join(',');
    if (key !== this.region) {
      const first = this.region === undefined;
      this.region = key;
      const [lat, lon, dlat, dlon] = r.region;
      const bounds = L.latLngBounds([lat - dlat / 2, lon - dlon / 2], [lat + dlat / 2, lon + dlon / 2]);
      if (r.lastRegionChangeAnimated && !first) this.map.flyToBounds(bounds, { duration: 0.8 });
      else this.map.fitBounds(bounds, { animate: false });
    }
    if (r.shownUserLocation) {
      if (!this.dot) {
        this.dot = L.circleMarker(r.shownUserLocation, {
          radius: 7, color: '#fff', weight: 2, fillColor: '#2a7bff', fillOpacity: 1, interactive: false,
        }).addTo(this.map);
      } else {
        this.dot.setLatLng(r.shownUserLocation);
      }
    } else if (this.dot) {
      this.dot.remove();
      this.dot = null;
    }
  }

  setTiles(type) {
    const L = leaflet;
    for (const layer of this.tileLayers || []) layer.remove();
    this.tileLayers = [];
    if (!this.tiles) return; // --map-tiles none: the grid only
    const add = (url, attribution) => {
      this.tileLayers.push(L.tileLayer(url, { attribution, maxZoom: 19 }).addTo(this.map));
    };
    if (type === 'standard') {
      add(this.tiles, this.tiles === kOpenStreetMap ? '© OpenStreetMap contributors' : '');
    } else {
      add(kImagery, 'Imagery © Esri');
      if (type === 'hybrid') add(kPlaces, '');
    }
  }

  // Lines every round number of degrees, about four to ten of them across the view.
  drawGrid() {
    const L = leaflet;
    this.grid.clearLayers();
    const b = this.map.getBounds();
    const style = { renderer: this.gridRenderer, color: '#8c8574', weight: 1, opacity: 0.55, interactive: false };
    const label = (at, text, className) => L.marker(at, {
      pane: 'grid', interactive: false, keyboard: false,
      icon: L.divIcon({ className: `grid-label ${className}`, html: text, iconSize: null }),
    });
    const lines = (low, high, line, place) => {
      const step = kGridSteps.find((s) => (high - low) / s >= 4) || kGridSteps[kGridSteps.length - 1];
      const digits = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
      for (let i = Math.ceil(low / step); i * step <= high; ++i) {
        const value = i * step;
        this.grid.addLayer(L.polyline(line(value), style));
        this.grid.addLayer(label(place(value), `${value.toFixed(digits)}°`, ''));
      }
    };
    lines(b.getSouth(), b.getNorth(),
      (lat) => [[lat, b.getWest()], [lat, b.getEast()]], (lat) => [lat, b.getWest()]);
    lines(b.getWest(), b.getEast(),
      (lon) => [[b.getSouth(), lon], [b.getNorth(), lon]], (lon) => [b.getNorth(), lon]);
  }
}
