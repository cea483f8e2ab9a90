// The device's view classes and drawing operations as /api/schema describes them: each class's
// superclass and the name and type of each property it declares, and each drawing operation's
// name and number of arguments, by kind.

// What the device leaves out of a view's record, by property type: false, zero, empty texts,
// names and data, and values a view does not have (a background colour, a pin's coordinate).
const kLeftOut = {
  bool: false, integer: 0, number: 0, string: '', enum: '', data: '', color: null, coordinates: null,
};

export class Schema {
  constructor({ classes, drawing }) {
    this.classes = new Map(classes.map((c) => [c.name, c]));
    this.drawing = drawing;
    this.chains = new Map();
  }

  // The class and its superclasses, the class first. A class the schema does not know is drawn
  // as a plain view.
  chain(name) {
    let chain = this.chains.get(name);
    if (!chain) {
      chain = [];
      for (let c = this.classes.get(name); c; c = this.classes.get(c.superclass)) chain.push(c.name);
      if (!chain.length) chain.push(name, 'View');
      this.chains.set(name, chain);
    }
    return chain;
  }

  // Whether a view of class `name` is a `kind`: that class or a subclass of it.
  is(name, kind) {
    return this.chain(name).includes(kind);
  }

  // The record with what the device left out filled in, so that drawing reads every property.
  complete(record) {
    for (const name of this.chain(record.class)) {
      for (const p of this.classes.get(name)?.properties || []) {
        if (!(p.name in record) && p.type in kLeftOut) record[p.name] = kLeftOut[p.type];
      }
    }
    return record;
  }
}
