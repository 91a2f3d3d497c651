// A request handler throws this to answer with a failed reply carrying `code`.
export class ServerError extends Error {
  constructor(code) {
    super(code)
    this.name = 'ServerError'
    this.code = code
  }
}
