import { h, markRaw } from 'vue'

// Outline pictograms drawn as filled paths (even-odd holes) in the current text colour.
function sectionIcon(name, box, paths) {
  return markRaw({
    name,
    render: () =>
      h(
        'svg',
        {
          width: 32,
          height: 32,
          viewBox: `0 0 ${box} ${box}`,
          fill: 'currentColor',
          'fill-rule': 'evenodd',
          'aria-hidden': 'true',
          focusable: 'false',
        },
        paths.map((d) => h('path', { d })),
      ),
  })
}

export const RequestsIcon = sectionIcon('RequestsIcon', 24, [
  'M10.3 3.4Q12 .7 13.7 3.4l8.5 14.8q1.5 2.8-1.7 2.8H3.5q-3.2 0-1.7-2.8ZM12 5.5 4.3 19h15.4Z' +
    'M11 9h2v5.6h-2ZM12 15.8a1.15 1.15 0 1 1 0 2.3 1.15 1.15 0 1 1 0-2.3Z',
])

export const FeedIcon = sectionIcon('FeedIcon', 20, [
  'M.8 4.2Q5 2.4 9.2 4.3v12.3Q5 14.8.8 16.2ZM2.4 5.3v8.7q3.2-.7 5.2.2V5.4Q5.2 4.5 2.4 5.3Z',
  'M19.2 4.2Q15 2.4 10.8 4.3v12.3q.6-.3 1.2-.5-.4-1.4-.2-2.4.8-4.8 6-4.5 1 .1 1.4.3ZM12.4 5.4v5.4q1.7-2 5.2-2.2V5.3q-2.8-.8-5.2.1Z',
  'M15.6 10.4a4.2 4.2 0 1 1 0 8.4 4.2 4.2 0 1 1 0-8.4Zm0 1.4a2.8 2.8 0 1 0 0 5.6 2.8 2.8 0 1 0 0-5.6Z' +
    'M15 10.9h1.2v7.4H15ZM11.9 14h7.4v1.2h-7.4Z',
])

export const ContactsIcon = sectionIcon('ContactsIcon', 20, [
  'M10.5 1a8.5 8.5 0 1 1-3.9 16.05L1.2 18.8l1.75-5.4A8.5 8.5 0 0 1 10.5 1Zm0 1.8a6.7 6.7 0 0 0-5.9 9.9l.2.35-1 3.05 3.05-1 .35.2A6.7 6.7 0 1 0 10.5 2.8Z' +
    'M6.6 7.7h7.8v1.6H6.6ZM6.6 10.7h5.2v1.6H6.6Z',
])

export const GroupIcon = sectionIcon('GroupIcon', 20, [
  'M7 3.2a3.3 3.3 0 1 1 0 6.6 3.3 3.3 0 1 1 0-6.6Zm0 1.5a1.8 1.8 0 1 0 0 3.6 1.8 1.8 0 1 0 0-3.6Z',
  'M.6 17.9c0-3.8 2.7-6 6.4-6s6.4 2.2 6.4 6v.4H.6Zm1.6-1h9.6c-.4-2.1-2.2-3.4-4.8-3.4s-4.4 1.3-4.8 3.4Z',
  'M12.4 2.3a2.6 2.6 0 1 1-.9 5.05q.4-.7.5-1.5a1.2 1.2 0 1 0 0-2.1q-.2-.8-.6-1.4.5-.05 1-.05Z',
  'M16.2 4.4a2.4 2.4 0 1 1-.6 4.7q.3-.6.4-1.3a1 1 0 1 0 .2-2l-.3-.05q-.2-.7-.6-1.3h.9Z',
  'M14.1 11.2c3.3 0 5.4 2 5.4 5.3v.5h-4.4v-1.4h2.9c-.3-1.8-1.6-2.9-3.6-3Z',
])

export const ChannelIcon = sectionIcon('ChannelIcon', 28, [
  'M2.5 10.2h4.6l8.4-6.3v20.2l-8.4-6.3H2.5Zm1.8 1.8v4h3.4l6 4.5V7.5l-6 4.5Z',
  'M18.6 9.8a5.9 5.9 0 0 1 0 8.4l-1.3-1.3a4.1 4.1 0 0 0 0-5.8Z',
  'M21.6 6.8a10.1 10.1 0 0 1 0 14.4l-1.3-1.3a8.3 8.3 0 0 0 0-11.8Z',
])
