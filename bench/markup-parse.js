// Message markup parsing: what it costs over a plain split of the same text,
// and that hostile bodies cost no more than ordinary ones and grow linearly.
//   node bench/markup-parse.js
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { parseMessageMarkup } from "../web/src/markup/index.js";

// A collection before each timed run, so one run's garbage is not charged to the next.
setFlagsFromString("--expose-gc");
const collect = runInNewContext("gc");

const LENGTH = 64000;
const ROUNDS = 21;

const CHAT_LINES = [
  "Привет! Как дела с релизом?",
  "Смотри https://example.com/docs/start?tab=2 — там всё расписано.",
  "**Важно:** сборка в 18:00, не забудьте #релиз и #qa_2024",
  "Напиши >anna@example.org или в @group_backend, они знают.",
  "Ок, `npm ci` прошёл, но ~~тесты~~ __линтер__ упал 😅",
  "## Итоги недели",
  "Файл notes.txt лежит в общей папке (см. wiki.example.com/team).",
  "Спасибо, //очень// помогло!",
  "Позвони мне вечером, обсудим детали по почте ivan.petrov@mail.example.ru",
  "``пароль от стенда``",
];

function ordinaryText(length) {
  let text = "";
  let seed = 7;
  while (text.length < length) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    text += CHAT_LINES[seed % CHAT_LINES.length] + "\n";
  }
  return text.slice(0, length);
}

const repeat = (unit, length) =>
  unit.repeat(Math.ceil(length / unit.length)).slice(0, length);

const HOSTILE = {
  "a!a!…": (n) => repeat("a!", n),
  "!!!…": (n) => repeat("!", n),
  "e-mail-like run": (n) => repeat("ivan.petrov-x_y+", n),
  "e-mail-like run, no domain": (n) => repeat("a.b!c?@", n),
};

const parse = (text) => () => parseMessageMarkup(text);
const splitWords = (text) => () => text.split(/\s+/);

// Median milliseconds of each function, measured alternately so a slow moment hits both.
function compare(subject, reference) {
  const times = [[], []];
  const fns = [subject, reference];
  for (const fn of fns) fn(); // warm up
  for (let round = 0; round < ROUNDS; round += 1) {
    fns.forEach((fn, i) => {
      collect();
      const start = performance.now();
      fn();
      times[i].push(performance.now() - start);
    });
  }
  const median = (list) =>
    list.sort((a, b) => a - b)[Math.floor(list.length / 2)];
  return times.map(median);
}

const rows = [];
function row(name, subject, reference, target) {
  const [s, r] = compare(subject, reference);
  rows.push({ name, s, r, ratio: s / r, target });
}

const ordinary = ordinaryText(LENGTH);
row("ordinary text vs split", parse(ordinary), splitWords(ordinary), 30);
for (const [name, make] of Object.entries(HOSTILE)) {
  row(`${name} vs ordinary`, parse(make(LENGTH)), parse(ordinary), 2);
}
row(
  "ordinary text doubled",
  parse(ordinaryText(2 * LENGTH)),
  parse(ordinary),
  2.3,
);
for (const [name, make] of Object.entries(HOSTILE)) {
  row(`${name} doubled`, parse(make(2 * LENGTH)), parse(make(LENGTH)), 2.3);
}

const pad = (value, width) => String(value).padEnd(width);
console.log(`markup parse, ${LENGTH} characters`);
console.log(
  pad("benchmark", 40) +
    pad("subject", 12) +
    pad("reference", 12) +
    pad("ratio", 8) +
    "target",
);
let over = 0;
for (const { name, s, r, ratio, target } of rows) {
  const mark = ratio > target ? "  OVER" : "";
  if (mark) over += 1;
  console.log(
    pad(name, 40) +
      pad(`${s.toFixed(2)} ms`, 12) +
      pad(`${r.toFixed(2)} ms`, 12) +
      pad(ratio.toFixed(2), 8) +
      `<= ${target}${mark}`,
  );
}
process.exit(over ? 1 : 0);
