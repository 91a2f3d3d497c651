// The page's classic script that runs before the first paint.
import { preparePrerendered } from '../../src/screens/connect/prerendered.js'

preparePrerendered()
