// Prints benchmark rows as the README's table and sets a failing exit code when a
// row misses its target. A row's target is a ratio bound ({ ratio }) or a bound
// on the subject alone ({ subject }, in the row's unit).
const pad = (text, width) => String(text).padEnd(width)

export function printResults(rows) {
  console.log(
    `${pad('benchmark', 38)}${pad('subject', 12)}${pad('reference', 12)}${pad('ratio', 8)}target`,
  )
  let over = false
  for (const row of rows) {
    const ratio = row.subject / row.reference
    const miss = row.target.ratio ? ratio > row.target.ratio : row.subject >= row.target.subject
    over ||= miss
    const target = row.target.ratio
      ? `<= ${row.target.ratio}`
      : `subject < ${row.target.subject} ${row.unit}`
    console.log(
      `${pad(row.name, 38)}${pad(`${row.subject.toFixed(1)} ${row.unit}`, 12)}${pad(`${row.reference.toFixed(1)} ${row.unit}`, 12)}${pad(ratio.toFixed(2), 8)}${target}${miss ? '  OVER' : ''}`,
    )
  }
  process.exitCode = over ? 1 : 0
}
