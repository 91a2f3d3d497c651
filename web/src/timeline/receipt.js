// The delivery mark of an own message.
function placeLabel(vm, message) {
  if (message.pending || message.status === 'sending' || message.status === 'failed') return ''
  if (message.system_error) return ''
  if (vm.selected?.kind === 'saved') return 'Сохранено'
  if (vm.selected?.kind === 'wall') return 'Опубликовано'
  return ''
}

export function receiptMark(vm, message) {
  const place = placeLabel(vm, message)
  const mark = {
    read: Boolean(message.read) || place !== '',
    failed: message.status === 'failed',
    title: place,
  }
  if (message.status === 'sending') return { ...mark, content: 'sending' }
  if (message.status === 'failed') return { ...mark, content: 'failed' }
  if (message.delivered || message.read || place) {
    const label = place || (message.read ? 'Прочитано' : 'Доставлено')
    return { ...mark, content: 'double', label }
  }
  return { ...mark, content: 'single', label: 'Отправлено' }
}
