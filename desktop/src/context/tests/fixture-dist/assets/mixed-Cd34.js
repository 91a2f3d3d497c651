const greeting = "line one
line two"
console.log(greeting)
