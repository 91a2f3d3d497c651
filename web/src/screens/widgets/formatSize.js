const units = ['Б', 'Кб', 'Мб', 'Гб']
const numberFormat = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 1 })

// The unit is chosen before rounding, so 1048575 bytes read "1 024 Кб".
export function formatSize(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return 'Размер неизвестен'
  let value = bytes
  let unit = 0
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024
    unit += 1
  }
  return `${numberFormat.format(value)} ${units[unit]}`
}
