// The code editor for kit files and side files: line numbers, undo, search, the kit
// syntax coloured, and zeb's messages marked in the gutter beside their lines.
import { EditorState, StateField, StateEffect, RangeSet } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, gutter, GutterMarker, highlightActiveLine,
  highlightActiveLineGutter, drawSelection, Decoration,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { StreamLanguage, syntaxHighlighting, HighlightStyle } from '@codemirror/language';
import { tags } from '@lezer/highlight';

const record_fields = ['key', 'single', 'pitch', 'tune', 'level', 'channel'];

// Colours the kit syntax only; reading the kit is zeb's job. A value is coloured by the
// field or statement it stands in.
const kit_syntax = StreamLanguage.define({
  startState: () => ({ body: false, braced: false, field: 0, lhs: null, after_eq: false }),
  token(stream, state) {
    if (stream.eatSpace())
      return null;
    if (stream.match('//')) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.peek() === '"') {
      stream.next();
      while (!stream.eol() && stream.next() !== '"');
      state.field++;
      return 'string';
    }
    if (stream.match(/^keys:/)) {
      state.body = true;
      return 'keyword';
    }
    const ch = stream.peek();
    if (ch === ';') {
      stream.next();
      state.field = 0;
      state.lhs = null;
      state.after_eq = false;
      return 'punctuation';
    }
    if (ch === '{' || ch === '}') {
      stream.next();
      state.braced = ch === '{';
      state.field = 0;
      return 'brace';
    }
    if (ch === '=') {
      stream.next();
      state.after_eq = true;
      return 'operator';
    }
    const word = stream.match(/^[^\s;{}="]+/);
    if (!word)
      return stream.next(), null;
    const text = word[0];
    if (!state.after_eq && (!state.body || state.braced)) {
      state.lhs = text;
      return 'propertyName';
    }
    const what = state.after_eq ? state.lhs : record_fields[state.field++];
    state.after_eq = false;
    return value_style(what, text);
  },
  languageData: { commentTokens: { line: '//' } },
});

function value_style(what, text) {
  if (text === '.')
    return 'meta';
  if ((what === 'key' || what === 'pitch') && /^[A-Ga-g]/.test(text))
    return 'labelName';
  if (what === 'single' && /^[A-D]/.test(text))
    return 'atom';
  if (what === 'channel' && /^[A-HI]/.test(text))
    return 'typeName';
  if (/^[-+]?\d/.test(text))
    return 'number';
  return null;
}

const kit_colours = HighlightStyle.define([
  { tag: tags.comment, class: 'tok-comment' },
  { tag: tags.string, class: 'tok-string' },
  { tag: tags.keyword, class: 'tok-keyword' },
  { tag: tags.propertyName, class: 'tok-word' },
  { tag: tags.labelName, class: 'tok-note' },
  { tag: tags.atom, class: 'tok-bank' },
  { tag: tags.typeName, class: 'tok-channel' },
  { tag: tags.number, class: 'tok-number' },
  { tag: tags.meta, class: 'tok-keep' },
]);

// Messages by line: [{line, severity}], severity "error" or "warning" (fatal marks as an error).
export const set_marks = StateEffect.define();

class mark_t extends GutterMarker {
  constructor(severity, text) {
    super();
    this.severity = severity;
    this.text = text;
  }
  eq(other) { return other.severity === this.severity && other.text === this.text; }
  toDOM() {
    const el = document.createElement('span');
    el.className = 'mark mark-' + this.severity;
    el.textContent = this.severity === 'error' ? '\u25cf' : '\u25b2';
    el.title = this.text;
    return el;
  }
}

const line_class = {
  error: Decoration.line({ class: 'line-error' }),
  warning: Decoration.line({ class: 'line-warning' }),
};

function build_marks(doc, marks) {
  const gutter_ranges = [];
  const line_ranges = [];
  const seen = new Map();
  for (const m of marks) {
    if (m.line < 1 || m.line > doc.lines)
      continue;
    const prev = seen.get(m.line);
    if (prev && (prev.severity === 'error' || m.severity !== 'error')) {
      prev.text += '\n' + m.text;
      continue;
    }
    seen.set(m.line, { severity: m.severity, text: prev ? prev.text + '\n' + m.text : m.text });
  }
  for (const [line, m] of [...seen].sort((a, b) => a[0] - b[0])) {
    const from = doc.line(line).from;
    gutter_ranges.push(new mark_t(m.severity, m.text).range(from));
    line_ranges.push(line_class[m.severity].range(from));
  }
  return { gutter: RangeSet.of(gutter_ranges), lines: Decoration.set(line_ranges) };
}

const marks_field = StateField.define({
  create: () => ({ gutter: RangeSet.empty, lines: Decoration.none }),
  update(value, tr) {
    for (const e of tr.effects)
      if (e.is(set_marks))
        return build_marks(tr.state.doc, e.value);
    if (tr.docChanged)
      return { gutter: value.gutter.map(tr.changes), lines: value.lines.map(tr.changes) };
    return value;
  },
  provide: (f) => EditorView.decorations.from(f, (v) => v.lines),
});

const marks_gutter = gutter({
  class: 'cm-marks',
  markers: (view) => view.state.field(marks_field).gutter,
});

// A state for one tab's text; kit files get the kit colours.
export function make_state(text, is_kit, on_change) {
  const extensions = [
    lineNumbers(),
    marks_gutter,
    highlightActiveLineGutter(),
    history(),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap]),
    marks_field,
    EditorView.updateListener.of((u) => { if (u.docChanged) on_change(u.state.doc.toString()); }),
    EditorView.contentAttributes.of({ 'aria-label': 'File text' }),
  ];
  if (is_kit)
    extensions.push(kit_syntax, syntaxHighlighting(kit_colours));
  return EditorState.create({ doc: text, extensions });
}

export function make_view(parent) {
  return new EditorView({ parent, state: EditorState.create({ doc: '' }) });
}

export function goto_line(view, line) {
  if (line < 1 || line > view.state.doc.lines)
    return;
  const pos = view.state.doc.line(line).from;
  view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
  view.focus();
}
